// The MySQL script: TBaseScript with the MySQL statement processor (DELIMITER commands, routine
// and trigger bodies) and the MySQL lexer for macros and parameter markers.
//
//   script::TMySQLScript s;
//   s.SetConnection(&connection);
//   std::ifstream f("dump.sql", std::ios::binary);
//   s.ExecuteStream(f);
#pragma once

#include "script/BaseScript.h"

namespace script {

class TMySQLScript : public TBaseScript {
public:
    TMySQLScript();

    // Runs the whole script; the Delimiter property is assigned again afterwards (also when the run
    // fails), which puts the processor's current delimiter back as well.
    void Execute() override;

protected:
    std::unique_ptr<TBaseScriptProcessor> CreateProcessor() override;
    bool IsWantedProcessor(const TBaseScriptProcessor& processor) const override;
};

}  // namespace script
