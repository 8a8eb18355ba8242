// The main window's status bar: pane 0 for prompts and status texts, the disc capacity gauge with its
// capacity marks (pane 1), the size and time text (pane 2), the capacity light (pane 3) and a drawn
// sizing handle (pane 4). A click on the gauge sends the CD Meter Size command.
#pragma once

#include <QStatusBar>
#include <functional>
#include <string>
#include <vector>

#include "wintypes.h"

class QLabel;

// Indicator string ids of the panes.
enum : UINT {
  IDS_INDICATOR_METER = 1055,  // "CD Meter"
  IDS_INDICATOR_LIGHT = 1056,  // "CD Light"
  IDS_INDICATOR_SIZE = 1057,   // "00,00 MB, Time: 000:00:00"
  IDS_INDICATOR_RESIZE = 1125, // "Resize"
  IDS_STATUS_TIME = 596,       // "Time: %s%s"
  IDS_STATUS_ON_DISCS = 1097,  // " on %d discs"
};
inline constexpr UINT ID_CD_METER_SIZE = 33006;
inline constexpr int kStatusPaneCount = 5;
inline constexpr int kMeterPaneWidth = 200;
inline constexpr int kLightPaneWidth = 30;
inline constexpr int kResizePaneWidth = 12;

// Gauge geometry of pane 1 for a pane at left with the given width (in pixels). labelWidth gives the
// drawn width of a mark's label. A meter size of 0 counts as 1.
struct GaugeMark {
  int tick;       // x of the vertical line
  int labelLeft;  // x where the label starts
  std::string label;
};
struct GaugeGeometry {
  int fillRight;     // x: the used part spans [left, fillRight)
  bool fits;         // used <= meter size: green, else red
  std::vector<GaugeMark> marks;  // in drawing order (largest capacity first)
};
GaugeGeometry ComputeGauge(int left, int width, long used, long meterSize,
                           const std::function<int(const std::string&)>& labelWidth);

// Capacity values shared by the status bar and the CD Meter Size dialog.
struct DiscCapacity {
  long usedBlocks = 0;
  long meterSize = 333000;
  BOOL capacityOk = FALSE;
};
DiscCapacity& GetDiscCapacity();

// The two-or-three number text of pane 1 parsed back ("%d %d" at least); false when it is not numbers.
bool ParseMeterText(const std::string& text, long& used, long& meterSize);

class CMeterStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit CMeterStatusBar(QWidget* parent = nullptr);

  // Sets a pane's text; with update the pane repaints at once, else the text is only stored.
  void SetPaneText(int pane, const CString& text, bool update = true);
  CString GetPaneText(int pane) const;
  // The rectangle of a pane in bar coordinates.
  QRect GetItemRect(int pane) const;
  bool IsReady() const { return ready_; }
  // The face colour rule: index 20 when index 7 has a colour, else index 15.
  static QColor FaceColor();

 signals:
  void meterClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DrawGauge(QWidget* pane);
  void DrawLight(QWidget* pane);
  void DrawHandle(QWidget* pane);

  QLabel* prompt_ = nullptr;
  QWidget* panes_[kStatusPaneCount] = {};
  CString texts_[kStatusPaneCount];
  bool ready_ = false;
};
