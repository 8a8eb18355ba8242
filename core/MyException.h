// The error object of the recording paths and the project save. Thrown and caught by value.
#pragma once

#include "ResStrings.h"
#include "wintypes.h"

class CMyException {
 public:
  CMyException() = default;
  explicit CMyException(const CString& message, int show = 1) : m_strMessage(message), m_nShow(show) {}
  static CMyException FromId(UINT id, DWORD engineStatus = 0) {
    CMyException e(LoadResString(id));
    e.m_dwStatus = engineStatus;
    return e;
  }

  CString m_strMessage;   // text to show
  int m_nShow = 1;        // 1: show it to the user; 0: the object only carries a state
  DWORD m_dwStatus = 0;   // recording engine status that caused the failure, 0 when none
  int m_nCode2 = 0;       // second code, set by some throwers
  int m_nBlock = -1;      // block at which a write failed, -1 for none
  int m_bEngineText = 0;  // 1 when the engine's own text for the status was appended
};
