#pragma once

#include <QRegion>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "base/k_command.h"
#include "gui/k_z_screen.h"
#include "render/k_memory_surface.h"
#include "render/t_display.h"
#include "render/t_display_placement.h"

class KRGroup;

// The display window: a frameless top-level window over the display
// pipeline. It keeps a 32-bit image of its client area, which the pipeline
// draws into and the window paints from.
class TZDisplayWindow : public KZScreen {
 public:
  // `settings` and `monitors` must outlive the window.
  TZDisplayWindow(KRGroup& settings, const KMonitorList& monitors,
                  TDisplay::Clock clock = TDisplay::Clock::Monotonic());
  ~TZDisplayWindow() override;

  TDisplay& Display() { return display_; }
  const KMemorySurface& Image() const { return surface_; }

  // Places and sizes the window from the settings.
  void UpdatePlacement();
  int Command(int command) override;

  // The layout of the editor window with a number 1 to 100, or null; set by
  // the main window, which owns the layout windows.
  using LayoutWindowLookup = std::function<TDisplayContent*(int number)>;
  void SetLayoutWindowLookup(LayoutWindowLookup lookup) { lookup_ = std::move(lookup); }

  // While one lives, the display holds object changes and draws each once
  // when it ends (see TDisplay::Hold), and what that draws is put on the
  // screen in one go: the window's image is copied straight
  // into its backing store, once per changed rectangle, and flushed with no
  // paint event. The program's pass holds one, so a pass that changed ten
  // objects is one flush. Where that cannot be done (not shown yet, a
  // scaled or translucent window) the rectangles become an ordinary repaint.
  class PaintBatch {
   public:
    explicit PaintBatch(TZDisplayWindow* window);
    ~PaintBatch();
    PaintBatch(const PaintBatch&) = delete;
    PaintBatch& operator=(const PaintBatch&) = delete;

   private:
    // The window outlives every pass: it goes only after the last loop.
    TZDisplayWindow* window_;
  };
  // How many batches went to the screen directly, and how many paint events
  // the window had (for watching the cost per update).
  int64_t DirectFlushes() const { return directFlushes_; }
  int64_t PaintEvents() const { return paintEvents_; }

  // Writes the window's picture to `path` as PNG now, and then every
  // `intervalMs`; the file is replaced whole, never seen half written.
  void StartSnapshots(const QString& path, int intervalMs);
  bool WriteSnapshot(const QString& path) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The window's image; every change asks Qt to paint that part.
  class Surface : public KMemorySurface {
   public:
    explicit Surface(TZDisplayWindow& window) : KMemorySurface(1, 1), window_(window) {}
    void CopyBlock(const KRect& to, const uint32_t* pixels) override;
    void BlockDrawn(const KRect& rect) override;
    bool CopyRegion(const KRect& from, KPoint to) override;
    void RequestRepaint() override;

   private:
    TZDisplayWindow& window_;
  };

  void UpdateArea(const KRect& rect);
  void ScheduleRedraw();
  void FlushBatch();
  bool FlushDirect(const QRegion& region);

  KRGroup& settings_;
  const KMonitorList& monitors_;
  Surface surface_;
  TDisplay display_;
  LayoutWindowLookup lookup_;
  bool redrawScheduled_ = false;
  int batchDepth_ = 0;
  // What the open batch changed, in device pixels.
  QRegion batched_;
  int64_t directFlushes_ = 0;
  int64_t paintEvents_ = 0;
  QTimer snapshotTimer_;
  QString snapshotPath_;
};
