// Event types of the script runner, shared with the dump component (whose restore hands its OnError
// handler to the script it creates).
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace script {

class TBaseScript;

// What happens after a statement failed; the OnError handler may change it.
enum TErrorAction {
    eaAbort,      // stop the script quietly (no error reaches the caller)
    eaFail,       // raise the error to the caller
    eaException,  // hand the error to the exception handler and go on (default); see TExceptionHandler
    eaContinue    // ignore the error and go on
};

// The handler eaException hands an error to (a program shows it to its user); the script then goes
// on. Components that run statements take one (default: none, and eaException raises the error as
// eaFail does). It is called on the thread that runs the script.
using TExceptionHandler = std::function<void(const std::exception& error)>;

// Before a statement is sent. The handler may change the text or set omit to skip it; it is called
// for omitted statements too (DELIMITER commands) with omit already true.
using TBeforeStatementExecuteEvent = std::function<void(TBaseScript& sender, std::u16string& sql, bool& omit)>;
// After a statement was sent without error.
using TAfterStatementExecuteEvent = std::function<void(TBaseScript& sender, const std::u16string& sql)>;
// A statement failed: the error, the statement with blanks trimmed at both ends, the action to take.
using TOnErrorEvent =
    std::function<void(TBaseScript& sender, const std::exception& error, const std::u16string& sql, TErrorAction& action)>;

}  // namespace script
