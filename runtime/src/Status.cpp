/*
 * Turns a status into an English sentence: known codes have fixed texts, and the rest are shown as
 * a number.
 */
#include <comrt/Status.h>

#include <cstdio>

namespace comrt {

std::string StatusMessage(HResult status) {
  switch (status) {
    case S_OK: return "The operation completed successfully";
    case S_FALSE: return "The operation completed with a negative answer";
    case E_NOTIMPL: return "Not implemented";
    case E_NOINTERFACE: return "Interface not supported";
    case E_POINTER: return "Invalid pointer";
    case E_FAIL: return "Unspecified error";
    case E_UNEXPECTED: return "Catastrophic failure";
    case E_OUTOFMEMORY: return "Not enough memory to complete this operation";
    case E_INVALIDARG: return "The parameter is incorrect";
    case E_ACCESSDENIED: return "Access is denied";
    case CLASS_E_NOAGGREGATION: return "Class does not support aggregation";
    case CLASS_E_CLASSNOTAVAILABLE: return "The server does not provide this class";
    case REGDB_E_CLASSNOTREG: return "Class not registered";
    case REGDB_E_READREGDB: return "Could not read the registry";
    case REGDB_E_WRITEREGDB: return "Could not write to the registry";
    case CO_E_NOTINITIALIZED: return "The component runtime has not been started on this thread";
    case CO_E_DLLNOTFOUND: return "The server library could not be loaded";
    case CO_E_ERRORINDLL: return "The server library has an invalid entry point";
    case SELFREG_E_CLASS: return "The server could not register its classes";
    default: break;
  }
  char text[64];
  // The cast gives %X the unsigned value it expects, and 08 pads to eight digits: a status of 5
  // reads "Error 0x00000005". That is 16 characters and a terminator, well within the buffer.
  std::snprintf(text, sizeof text, "Error 0x%08X", static_cast<unsigned>(status));
  return text;
}

}  // namespace comrt
