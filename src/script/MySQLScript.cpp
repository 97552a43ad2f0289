#include "script/MySQLScript.h"

#include <typeinfo>

namespace script {

TMySQLScript::TMySQLScript() {
    FMacros.SetParserClass(&MySQLParserClass());
    CheckProcessor();
    SetDelimiter(u";");
}

void TMySQLScript::Execute() {
    const std::u16string delimiter = Delimiter();
    try {
        TBaseScript::Execute();
    } catch (...) {
        SetDelimiter(delimiter);
        throw;
    }
    SetDelimiter(delimiter);
}

std::unique_ptr<TBaseScriptProcessor> TMySQLScript::CreateProcessor() {
    return std::make_unique<TMySQLScriptProcessor>(*this);
}

bool TMySQLScript::IsWantedProcessor(const TBaseScriptProcessor& processor) const {
    return typeid(processor) == typeid(TMySQLScriptProcessor);
}

}  // namespace script
