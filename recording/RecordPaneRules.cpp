/*
 * Computes the whole state of the record pane from one input structure, without touching settings
 * or hardware. ApplyRecordPaneRules starts with everything enabled and visible, then narrows it by
 * presets, recorder abilities, the project's locked settings and finally the experience level.
 * Order matters, because later rules read or override what earlier ones set. ComposeRecordOptions
 * separately turns the settings into the option word for the write.
 */
#include "RecordPaneRules.h"

#include "WriteJob.h"
#include "ZebRecords.h"

int TestChoiceOf(BOOL testWrite, BOOL testOnly) {
  if (testWrite) return kTestThenWrite;
  return testOnly ? kTestOnly : kWriteNow;
}

RecordPaneState ApplyRecordPaneRules(const RecordPaneInput& in) {
  RecordPaneState s;
  for (int c = 0; c < RC_COUNT; ++c) s.enabled[c] = s.visible[c] = true;
  const RecordPanePresets& p = in.presets;
  s.enabled[RC_SIMULATE_ONLY] = s.enabled[RC_SIMULATE_THEN_WRITE] = p.allowSimulation;
  s.testChoice = TestChoiceOf(in.testWrite, in.testOnly);
  s.dao = in.dao;
  s.finalizeMode = in.finalizeMode;
  s.cache = in.fullImage;
  // A negative preset value means the radio has no meaning for this project type and is hidden.
  for (int r = 0; r < 3; ++r) s.visible[RC_FINALIZE_0 + r] = p.finalizeValues[r] >= 0;

  s.enabled[RC_RECORD] = s.enabled[RC_DISC_IMAGE] = in.hasJobs;
  s.visible[RC_DISC_IMAGE] = p.showDiscImage;

  bool writeModeLocked = false;
  // May run several times; the last call decides the mode, and once locked it stays locked. The
  // buttons themselves are disabled near the end.
  const auto lockWriteMode = [&](bool dao) {
    s.dao = dao;
    writeModeLocked = true;
  };
  if (in.haveRecorder) {
    // While pending, every ability bit counts as present, but RWM_NO_FORCED_DAO as absent, so the
    // preset's disc-at-once default still applies.
    const DWORD modes = in.factsPending ? ~DWORD(RWM_NO_FORCED_DAO) : in.writeModes;
    const DWORD features = in.factsPending ? ~DWORD(0) : in.features;
    if (in.factsPending) s.enabled[RC_SPEED] = false;
    // Sets the mode without locking it, so this rule alone leaves the user free to change it.
    if (in.asksDao && !(modes & RWM_NO_FORCED_DAO) && p.forceDao) s.dao = true;
    if (in.asksTao) lockWriteMode(false);
    // Must come before the radio is picked below, since it may turn a stored mode 1 into 0.
    for (int r = 0; r < 3; ++r)
      if (p.finalizeValues[r] == 1) {
        if (!(modes & RWM_MULTISESSION)) {
          s.enabled[RC_FINALIZE_0 + r] = false;
          if (s.finalizeMode == 1) s.finalizeMode = 0;
        }
        break;
      }
    for (int r = 0; r < 3; ++r)
      if (p.finalizeValues[r] >= 0 && p.finalizeValues[r] == s.finalizeMode) {
        s.finalizeRadio = r;
        break;
      }
    if (s.finalizeMode == 1 && !(features & RFE_SAO) && !p.allowDaoMultisession) lockWriteMode(false);
    if (s.finalizeMode == 2) lockWriteMode(false);
    // A simulation is judged by its own ability bits: a recorder with RWM_DAO but not
    // RWM_DAO_SIMULATION can write disc at once, yet is locked to track at once for a test.
    const DWORD taoBit = s.testChoice == kWriteNow ? RWM_TAO : RWM_TAO_SIMULATION;
    const DWORD daoBit = s.testChoice == kWriteNow ? RWM_DAO : RWM_DAO_SIMULATION;
    if (!(modes & taoBit)) lockWriteMode(true);
    // Checked last of the two, so a recorder with neither bit ends up at track at once.
    if (!(modes & daoBit)) lockWriteMode(false);
    if (in.sessionTracks && !(features & RFE_SAO)) lockWriteMode(false);
    s.visible[RC_BUP] = features & RFE_BUP;
    s.visible[RC_OWSC] = features & RFE_OWSC;
    if (in.daoRawTracks && !(features & RFE_RAW_SIMULATION)) {
      s.testChoice = kWriteNow;
      s.enabled[RC_SIMULATE_ONLY] = s.enabled[RC_SIMULATE_THEN_WRITE] = false;
    }
  } else {
    for (RecordControl c : {RC_RECORD, RC_WRITE_NOW, RC_SPEED, RC_COPIES, RC_FINALIZE_0, RC_FINALIZE_1, RC_FINALIZE_2,
                            RC_TAO, RC_DAO, RC_CACHE, RC_SIMULATE_ONLY, RC_SIMULATE_THEN_WRITE})
      s.enabled[c] = false;
    for (int r = 0; r < 3; ++r)
      if (p.finalizeValues[r] >= 0 && p.finalizeValues[r] == s.finalizeMode) s.finalizeRadio = r;
  }

  const DWORD locked = in.lockedMask;
  // The project's demand comes after the recorder rules and overrides them; if both bits are set,
  // TOS_DAO_ON wins.
  if (locked & (TOS_DAO_ON | TOS_DAO_OFF)) lockWriteMode(locked & TOS_DAO_ON);
  // Finalize value 2 forces track at once above, so it cannot be offered beside a demanded disc at
  // once.
  if (locked & TOS_DAO_ON)
    for (int r = 0; r < 3; ++r)
      if (p.finalizeValues[r] == 2) s.enabled[RC_FINALIZE_0 + r] = false;
  if (locked & (TOS_FINALIZE_1 | TOS_FINALIZE_0 | TOS_FINALIZE_2))
    s.enabled[RC_FINALIZE_0] = s.enabled[RC_FINALIZE_1] = s.enabled[RC_FINALIZE_2] = false;
  if (locked & (TOS_FULL_IMAGE | TOS_KEEP_RAW)) s.enabled[RC_CACHE] = false;
  if (locked & (TOS_TEST_WRITE | TOS_TEST_ONLY | 0x1000))
    s.enabled[RC_SIMULATE_ONLY] = s.enabled[RC_SIMULATE_THEN_WRITE] = s.enabled[RC_WRITE_NOW] = false;
  if (locked & TOS_SPEED) s.enabled[RC_SPEED] = false;
  if (locked & TOS_COPIES) s.enabled[RC_COPIES] = false;
  if (locked & TOS_UPCEAN) s.enabled[RC_UPCEAN] = false;
  // Relies on the final write mode, so it has to follow the last lockWriteMode call.
  if (in.asksCachedDao && s.dao && !s.cache) {
    s.cache = true;
    s.enabled[RC_CACHE] = false;
  }
  if (writeModeLocked) s.enabled[RC_TAO] = s.enabled[RC_DAO] = false;

  s.shortLayout = in.experience < 10;
  // Hiding the controls does not reset their values: dao and cache in the result keep what the
  // rules decided.
  if (s.shortLayout) {
    for (RecordControl c : {RC_COPIES, RC_UPCEAN, RC_TAO, RC_DAO, RC_CACHE, RC_BUP, RC_OWSC}) s.visible[c] = false;
    s.enabled[RC_WRITE_MODE_GROUP] = false;
  }
  return s;
}

DWORD ComposeRecordOptions(BOOL testWrite, BOOL testOnly, int finalizeMode, BOOL fullImage, BOOL buPrevention,
                           BOOL dao, DWORD features) {
  DWORD options = DISCOPT_WARNEMPTY;
  if (testWrite || testOnly) options |= DISCOPT_TSTWR;
  if (finalizeMode == 0) options |= DISCOPT_CLSDSC;
  if (finalizeMode == 2) options |= DISCOPT_NOCLS;
  // A full image excludes DISCOPT_BUPROT. Without one, RFE_NON_REAL_TIME sets that bit even when
  // the user's setting is off.
  if (fullImage)
    options |= DISCOPT_NOOTF;
  else if (((features & RFE_BUP) && buPrevention) || (features & RFE_NON_REAL_TIME))
    options |= DISCOPT_BUPROT;
  if (dao) options |= DISCOPT_DAO;
  return options;
}

DWORD RecorderSpeedWord(const _RECORDER_EX* info) {
  if (!info) return 0;
  return info->speedMask ? info->speedMask : info->speeds;
}
