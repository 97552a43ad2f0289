/*
 * Binds the script runner to the MySQL lexer and statement processor, and confines delimiter
 * changes to one run of Execute.
 */
#include "script/MySQLScript.h"

#include <typeinfo>

#include "platform/ScopeGuard.h"

namespace script {

TMySQLScript::TMySQLScript() {
    FMacros.SetParserClass(&MySQLParserClass());
    CheckProcessor();
    SetDelimiter(u";");
}

void TMySQLScript::Execute() {
    // A script's DELIMITER commands hold for its run only.
    platform::ScopeExit restore([this, delimiter = Delimiter()] { SetDelimiter(delimiter); });
    TBaseScript::Execute();
}

std::unique_ptr<TBaseScriptProcessor> TMySQLScript::CreateProcessor() {
    return std::make_unique<TMySQLScriptProcessor>(*this);
}

bool TMySQLScript::IsWantedProcessor(const TBaseScriptProcessor& processor) const {
    // An exact type match: a processor of a derived class does not count as the wanted one.
    return typeid(processor) == typeid(TMySQLScriptProcessor);
}

}  // namespace script
