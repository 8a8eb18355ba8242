// The recording error dialog: its message, the allowed choices, "More info..." only with an explanation,
// and OK writing the chosen action into the engine's record.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>

#include "AppSettings.h"
#include "RecErrorDlg.h"
#include "ResStrings.h"
#include "TestEnv.h"

TEST(RecErrorDlg, ChoicesAndOkWriteTheAction) {
  SetResourceLanguage("en");
  GetAppSettings().m_errorInfoFile = testsupport::MakeTempDir("noinf") + "/Q9ERRINF.INI";
  RECJOB_ERROR e{};
  e.code = 0x00010002;
  e.allowed = 0x7;
  CRecErrorDlg dlg(e, CRecErrorDlg::Kind::WriteError);
  EXPECT_EQ(dlg.Message()->toPlainText().toStdString(), "The selected writing speed is incompatible with the medium.");
  EXPECT_FALSE(dlg.MoreInfo()->isEnabled()) << "no explanation file";
  ASSERT_EQ(dlg.Choices()->count(), 5);  // 969, 971, 973, 974, 975
  dlg.Choices()->setCurrentIndex(4);
  dlg.LogBox()->setChecked(false);
  dlg.accept();
  EXPECT_EQ(e.action, 0x7u);

  RECJOB_ERROR full{};
  full.code = 0x210;
  CRecErrorDlg capacity(full, CRecErrorDlg::Kind::BeyondCapacity);
  EXPECT_EQ(capacity.Choices()->count(), 3);
  EXPECT_TRUE(capacity.Choices()->isEnabled());
  capacity.LogBox()->setChecked(false);
  capacity.accept();
  EXPECT_EQ(full.action, 0x5u) << "the first choice";
}
