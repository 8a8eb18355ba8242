// The record pane's enabling rules, the option word of a Record, the speed list and the texts of the
// recorder information sheet.
#include <gtest/gtest.h>

#include <functional>

#include "FeatureCheck.h"
#include "RecordPaneRules.h"
#include "RecorderInfoText.h"
#include "ResStrings.h"
#include "WriteJob.h"
#include "ZebRecords.h"

namespace {

// A CD-R recorder that can do everything the pane offers.
constexpr DWORD kAllModes = RWM_TAO_SIMULATION | RWM_DAO_SIMULATION | RWM_TAO | RWM_DAO | RWM_MULTISESSION;
constexpr DWORD kAllFeatures = RFE_SAO | RFE_RAW | RFE_RAW_SIMULATION | RFE_BUP | RFE_OWSC;

RecordPaneInput Capable() {
  RecordPaneInput in;
  in.haveRecorder = true;
  in.writeModes = kAllModes;
  in.features = kAllFeatures;
  in.hasJobs = true;
  in.dao = TRUE;
  in.finalizeMode = 1;
  return in;
}

bool WriteModeLocked(const RecordPaneState& s) { return !s.enabled[RC_TAO] && !s.enabled[RC_DAO]; }

struct RuleCase {
  const char* name;
  std::function<void(RecordPaneInput&)> setUp;
  std::function<void(const RecordPaneState&)> check;
};

TEST(RecordPaneRules, EnablingFollowsRecorderProjectAndLockedSettings) {
  const RuleCase cases[] = {
      {"capable recorder: everything offered",
       [](RecordPaneInput&) {},
       [](const RecordPaneState& s) {
         for (int c = 0; c < RC_COUNT; ++c) EXPECT_TRUE(s.enabled[c] && s.visible[c]) << "control " << c;
         EXPECT_TRUE(s.dao);
         EXPECT_EQ(s.finalizeRadio, 1);
         EXPECT_FALSE(s.shortLayout);
       }},
      {"no multisession: close-session choice off, a stored 1 becomes 0",
       [](RecordPaneInput& in) { in.writeModes &= ~DWORD(RWM_MULTISESSION); },
       [](const RecordPaneState& s) {
         EXPECT_FALSE(s.enabled[RC_FINALIZE_1]);
         EXPECT_EQ(s.finalizeMode, 0);
         EXPECT_EQ(s.finalizeRadio, 0);
       }},
      {"no DAO simulation with simulation only: TAO locked",
       [](RecordPaneInput& in) {
         in.writeModes &= ~DWORD(RWM_DAO_SIMULATION);
         in.testOnly = TRUE;
       },
       [](const RecordPaneState& s) {
         EXPECT_EQ(s.testChoice, kTestOnly);
         EXPECT_FALSE(s.dao);
         EXPECT_TRUE(WriteModeLocked(s));
       }},
      {"no TAO simulation with test then write: DAO locked",
       [](RecordPaneInput& in) {
         in.writeModes &= ~DWORD(RWM_TAO_SIMULATION);
         in.dao = FALSE;
         in.testWrite = TRUE;
       },
       [](const RecordPaneState& s) {
         EXPECT_TRUE(s.dao);
         EXPECT_TRUE(WriteModeLocked(s));
       }},
      {"writing at once needs the real DAO bit",
       [](RecordPaneInput& in) { in.writeModes &= ~DWORD(RWM_DAO); },
       [](const RecordPaneState& s) {
         EXPECT_FALSE(s.dao);
         EXPECT_TRUE(WriteModeLocked(s));
       }},
      {"leaving the session open writes TAO",
       [](RecordPaneInput& in) { in.finalizeMode = 2; },
       [](const RecordPaneState& s) {
         EXPECT_FALSE(s.dao);
         EXPECT_TRUE(WriteModeLocked(s));
         EXPECT_EQ(s.finalizeRadio, 2);
       }},
      {"closing the session without SAO writes TAO",
       [](RecordPaneInput& in) { in.features &= ~DWORD(RFE_SAO); },
       [](const RecordPaneState& s) {
         EXPECT_FALSE(s.dao);
         EXPECT_TRUE(WriteModeLocked(s));
       }},
      {"the project type allows DAO with multisession",
       [](RecordPaneInput& in) {
         in.features &= ~DWORD(RFE_SAO);
         in.presets.allowDaoMultisession = true;
       },
       [](const RecordPaneState& s) {
         EXPECT_TRUE(s.dao);
         EXPECT_FALSE(WriteModeLocked(s));
       }},
      {"SESSION tracks without SAO: TAO locked",
       [](RecordPaneInput& in) {
         in.features &= ~DWORD(RFE_SAO);
         in.finalizeMode = 0;
         in.sessionTracks = true;
       },
       [](const RecordPaneState& s) {
         EXPECT_FALSE(s.dao);
         EXPECT_TRUE(WriteModeLocked(s));
       }},
      {"DAORAW tracks without raw simulation: write immediately only",
       [](RecordPaneInput& in) {
         in.features &= ~DWORD(RFE_RAW_SIMULATION);
         in.testWrite = TRUE;
         in.daoRawTracks = true;
       },
       [](const RecordPaneState& s) {
         EXPECT_EQ(s.testChoice, kWriteNow);
         EXPECT_FALSE(s.enabled[RC_SIMULATE_ONLY]);
         EXPECT_FALSE(s.enabled[RC_SIMULATE_THEN_WRITE]);
         EXPECT_TRUE(s.enabled[RC_WRITE_NOW]);
       }},
      {"protection and speed control only when the recorder has them",
       [](RecordPaneInput& in) { in.features &= ~DWORD(RFE_BUP | RFE_OWSC); },
       [](const RecordPaneState& s) {
         EXPECT_FALSE(s.visible[RC_BUP]);
         EXPECT_FALSE(s.visible[RC_OWSC]);
       }},
      {"no recorder: only Select and the text fields",
       [](RecordPaneInput& in) { in.haveRecorder = false; },
       [](const RecordPaneState& s) {
         for (RecordControl c : {RC_RECORD, RC_WRITE_NOW, RC_SPEED, RC_COPIES, RC_FINALIZE_0, RC_FINALIZE_1,
                                 RC_FINALIZE_2, RC_TAO, RC_DAO, RC_CACHE, RC_SIMULATE_ONLY, RC_SIMULATE_THEN_WRITE})
           EXPECT_FALSE(s.enabled[c]) << "control " << c;
         EXPECT_TRUE(s.enabled[RC_SELECT]);
         EXPECT_TRUE(s.enabled[RC_DISC_IMAGE]);
       }},
      {"an empty project records nothing",
       [](RecordPaneInput& in) { in.hasJobs = false; },
       [](const RecordPaneState& s) {
         EXPECT_FALSE(s.enabled[RC_RECORD]);
         EXPECT_FALSE(s.enabled[RC_DISC_IMAGE]);
       }},
      {"the project demands DAO: locked, leaving open impossible",
       [](RecordPaneInput& in) {
         in.dao = FALSE;
         in.finalizeMode = 0;
         in.lockedMask = TOS_DAO_ON;
       },
       [](const RecordPaneState& s) {
         EXPECT_TRUE(s.dao);
         EXPECT_TRUE(WriteModeLocked(s));
         EXPECT_FALSE(s.enabled[RC_FINALIZE_2]);
         EXPECT_TRUE(s.enabled[RC_FINALIZE_0]);
       }},
      {"the document asks for cached data with DAO",
       [](RecordPaneInput& in) {
         in.finalizeMode = 0;
         in.dao = TRUE;
         in.asksCachedDao = true;
       },
       [](const RecordPaneState& s) {
         EXPECT_TRUE(s.cache);
         EXPECT_FALSE(s.enabled[RC_CACHE]);
       }},
      {"cached data is not asked for with TAO",
       [](RecordPaneInput& in) {
         in.finalizeMode = 0;
         in.dao = FALSE;
         in.asksCachedDao = true;
       },
       [](const RecordPaneState& s) {
         EXPECT_FALSE(s.cache);
         EXPECT_TRUE(s.enabled[RC_CACHE]);
       }},
      {"locked caching only disables the box",
       [](RecordPaneInput& in) {
         in.finalizeMode = 0;
         in.dao = TRUE;
         in.lockedMask = TOS_FULL_IMAGE;
       },
       [](const RecordPaneState& s) {
         EXPECT_FALSE(s.cache);
         EXPECT_FALSE(s.enabled[RC_CACHE]);
       }},
      {"pregaps other than 2 s select DAO where the type forces it",
       [](RecordPaneInput& in) {
         in.finalizeMode = 0;
         in.dao = FALSE;
         in.asksDao = true;
         in.presets.forceDao = true;
       },
       [](const RecordPaneState& s) {
         EXPECT_TRUE(s.dao);
         EXPECT_FALSE(WriteModeLocked(s));
       }},
      {"pregaps leave the choice where the type does not force DAO",
       [](RecordPaneInput& in) {
         in.finalizeMode = 0;
         in.dao = FALSE;
         in.asksDao = true;
       },
       [](const RecordPaneState& s) { EXPECT_FALSE(s.dao); }},
      {"more sessions than DAO allows: TAO locked",
       [](RecordPaneInput& in) {
         in.finalizeMode = 0;
         in.dao = TRUE;
         in.asksTao = true;
       },
       [](const RecordPaneState& s) {
         EXPECT_FALSE(s.dao);
         EXPECT_TRUE(WriteModeLocked(s));
       }},
      {"locked speed, copies, code, finalizing and test",
       [](RecordPaneInput& in) {
         in.lockedMask = TOS_SPEED | TOS_COPIES | TOS_UPCEAN | TOS_FINALIZE_0 | TOS_TEST_ONLY;
       },
       [](const RecordPaneState& s) {
         for (RecordControl c : {RC_SPEED, RC_COPIES, RC_UPCEAN, RC_FINALIZE_0, RC_FINALIZE_1, RC_FINALIZE_2,
                                 RC_SIMULATE_ONLY, RC_SIMULATE_THEN_WRITE, RC_WRITE_NOW})
           EXPECT_FALSE(s.enabled[c]) << "control " << c;
         EXPECT_TRUE(s.enabled[RC_CACHE]);
       }},
      {"a project type without simulation",
       [](RecordPaneInput& in) { in.presets.allowSimulation = false; },
       [](const RecordPaneState& s) {
         EXPECT_FALSE(s.enabled[RC_SIMULATE_ONLY]);
         EXPECT_FALSE(s.enabled[RC_SIMULATE_THEN_WRITE]);
         EXPECT_TRUE(s.enabled[RC_WRITE_NOW]);
       }},
      {"words still being read: nothing refused for want of them, a stored 1 stays, the speed waits",
       [](RecordPaneInput& in) {
         in.writeModes = in.features = 0;
         in.factsPending = true;
         in.testOnly = TRUE;
       },
       [](const RecordPaneState& s) {
         EXPECT_EQ(s.finalizeMode, 1);
         EXPECT_TRUE(s.enabled[RC_FINALIZE_1]);
         EXPECT_TRUE(s.dao);
         EXPECT_FALSE(WriteModeLocked(s));
         EXPECT_TRUE(s.enabled[RC_RECORD]);
         EXPECT_FALSE(s.enabled[RC_SPEED]);
       }},
      {"below experience 10 the short layout",
       [](RecordPaneInput& in) { in.experience = 5; },
       [](const RecordPaneState& s) {
         EXPECT_TRUE(s.shortLayout);
         for (RecordControl c : {RC_COPIES, RC_UPCEAN, RC_TAO, RC_DAO, RC_CACHE}) EXPECT_FALSE(s.visible[c]);
         EXPECT_FALSE(s.enabled[RC_WRITE_MODE_GROUP]);
         EXPECT_TRUE(s.visible[RC_SPEED]);
       }},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordPaneInput in = Capable();
    c.setUp(in);
    c.check(ApplyRecordPaneRules(in));
  }
}

TEST(RecordPaneRules, OptionWordOfARecord) {
  struct Case {
    BOOL testWrite, testOnly;
    int finalize;
    BOOL fullImage, bup, dao;
    DWORD features, want;
  } cases[] = {
      {0, 0, 1, 0, 1, 0, RFE_BUP, DISCOPT_WARNEMPTY | DISCOPT_BUPROT},
      {0, 1, 0, 0, 0, 1, RFE_BUP, DISCOPT_WARNEMPTY | DISCOPT_TSTWR | DISCOPT_CLSDSC | DISCOPT_DAO},
      {1, 0, 2, 0, 1, 0, 0, DISCOPT_WARNEMPTY | DISCOPT_TSTWR | DISCOPT_NOCLS},
      {0, 0, 1, 1, 1, 0, RFE_BUP | RFE_NON_REAL_TIME, DISCOPT_WARNEMPTY | DISCOPT_NOOTF},  // cached: never BUPROT
      {0, 0, 1, 0, 0, 0, RFE_NON_REAL_TIME, DISCOPT_WARNEMPTY | DISCOPT_BUPROT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComposeRecordOptions(c.testWrite, c.testOnly, c.finalize, c.fullImage, c.bup, c.dao, c.features), c.want)
        << c.testWrite << c.testOnly << c.finalize << c.fullImage << c.bup << c.dao;
}

TEST(RecorderInfoText, SpeedsCapabilitiesAndSerial) {
  SetResourceLanguage("en");
  EXPECT_EQ(FormatWriteSpeeds(0x1 | 0x8 | 0x200, 0, 0), "1x 4x 16x");
  EXPECT_EQ(FormatWriteSpeeds(0x1 | 0x8 | 0x200, 0, 0x800), "1x 4x 16x (2x DVD)");
  EXPECT_EQ(FormatWriteSpeeds(0x200, 0, 0x100), "non-realtime device");
  EXPECT_EQ(FormatWriteSpeeds(0, 0, 0), "");

  const auto rows = RecorderCapabilityRows(0x80000001u, 0x10, true);
  ASSERT_EQ(rows.size(), 29u);
  auto present = [&](UINT id) {
    for (const CapabilityRow& r : rows)
      if (r.textId == id) return r.present;
    ADD_FAILURE() << "no row " << id;
    return false;
  };
  EXPECT_TRUE(present(867));   // tray, word 1 bit 0
  EXPECT_TRUE(present(870));   // erase, word 1 bit 31
  EXPECT_TRUE(present(967));   // subchannel, word 2 bit 4
  EXPECT_FALSE(present(1009)) << "CD-Text needs bits 4 and 5";
  EXPECT_TRUE(present(862));   // audio reading word
  EXPECT_TRUE(RecorderCapabilityRows(0, 0x30, false)[28].present);
  for (const CapabilityRow& r : rows) EXPECT_FALSE(LoadResString(r.textId).empty()) << r.textId;

  EXPECT_EQ(FormatSerialNumber(0x80000001u), "2147483649") << "serials are unsigned";
  EXPECT_EQ(FormatSerialNumber(0), "N/A");
}

}  // namespace

namespace {

TEST(FeatureCheck, FeaturesTheRecorderLacks) {
  SetResourceLanguage("en");
  const auto track = [](WORD mode, DWORD flags = 0, BYTE subMode = 0) {
    ZEB_TRACKINFO t{};
    t.wTrackMode = mode;
    t.dwFlags = flags;
    t.bSubMode = subMode;
    return t;
  };
  constexpr DWORD kCdModes = 0x02 | 0x04 | 0x10 | 0x800;
  struct Case {
    const char* name;
    std::vector<ZEB_TRACKINFO> tracks;
    DWORD modes, features;
    BOOL dao;
    std::vector<UINT> want;
    bool hard;
  };
  ZEB_TRACKINFO paused = track(TM_CDDA, TF_PREGAP);
  paused.dwPregap = 300;
  ZEB_TRACKINFO indexed = track(TM_CDDA);
  indexed.wIndexCount = 2;
  const Case cases[] = {
      {"everything writable", {track(TM_CDROM), track(TM_CDDA)}, kCdModes, 0x34, FALSE, {}, false},
      {"CD-Text lead-in with lead-in but no sub-channel writing", {track(TM_CDDA, TF_LEADIN, 1), track(TM_CDDA)},
       kCdModes, 0x20, TRUE, {1009}, false},
      {"a data track without CD-ROM writing", {track(TM_CDROM), track(TM_CDROM)}, 0x10, 0, FALSE, {871}, true},
      {"pauses and indexes in track at once", {track(TM_CDDA), paused, indexed}, kCdModes, 0, FALSE, {875, 857}, false},
      {"the same at once on the disc", {track(TM_CDDA), paused, indexed}, kCdModes, 0, TRUE, {}, false},
      {"a second session without multisession", {track(TM_CDDA), track(TM_CDROMXA, TF_SESSION)}, 0x14, 0, FALSE,
       {860}, true},
      {"raw without raw writing", {track(TM_CDROM, TF_DAORAW)}, kCdModes, 0, TRUE, {876}, false},
  };
  for (const Case& c : cases) {
    const FeatureList list = CollectUnsupportedFeatures(c.tracks.data(), int(c.tracks.size()), c.modes, c.features, c.dao);
    EXPECT_EQ(list.textIds, c.want) << c.name;
    EXPECT_EQ(list.hard, c.hard) << c.name;
  }
  EXPECT_EQ(FeatureListText({{875, 857}, false}), "Set audio pause length in TAO mode, Set indices in track-at-once mode");
}

}  // namespace
