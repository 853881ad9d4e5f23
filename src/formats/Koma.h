#pragma once
// Finds the panels of a comic page from projection profiles of its black-and-white analysis
// image and orders them for right-to-left reading: rows from the top down, each row from
// right to left, a panel spanning several rows after the panels to its right in all of them.
#include <array>
#include <utility>
#include <vector>

#include "formats/BitmapData.h"
#include "formats/KomaLinkedList.h"
#include "formats/KomaOptions.h"
#include "formats/KomaResult.h"

namespace paxu {

class Koma {
 public:
  // Second difference of a row's column profile above which a column is a panel edge.
  static constexpr double threshold_H = 200;
  // Signed second difference of a row profile above which a row is a panel edge.
  static constexpr double threshold_V = 100;
  // A row of panels is taller than this share of the content box.
  static constexpr double haba_V = 0.09;
  // A panel is wider than this share of the content box.
  static constexpr double haba_H = 0.15;

  // Reads only bitmapH; the caller passes the same black-and-white image as both. Every pixel
  // is expected black or white; only the red channel is read. The input is not changed.
  static KomaResult analyzeSobel(const BitmapData& bitmapH, const BitmapData& bitmapV);
  static KomaResult analyzeSobel(const BitmapData& bitmapH, const BitmapData& bitmapV,
                                 const KomaOptions& options);

  // Recognises pages of four-panel strips by where the measured panels' centres lie; gives the
  // list back as it is, reordered, or replaced by create4KomaList. width and height are the
  // content box's.
  static KomaLinkedList evaluate4Koma(const KomaLinkedList& list, double width, double height);
  // Two columns of four cells for a content box, right column first.
  static KomaLinkedList create4KomaList(double width, double height);
  // Replaces the only panel of a page, or a full-width panel, by partial views for the screen.
  static KomaLinkedList adjustSingleKoma(const KomaLinkedList& list, const KomaOptions& options);

 private:
  // The working state of one analysis, in the cropped image's coordinates until adjustOffset.
  explicit Koma(const KomaOptions& options) : _options(options) {}

  void cropContent(const BitmapData& page);
  void setHistogram();
  void determineLevel2Step();
  std::vector<Rectangle> bandsBetweenBlankRows() const;
  void cutBand(const Rectangle& band, const std::vector<int>& edgeRows);
  void setLevel(int level);
  void determinKoma(int level, const std::vector<Rectangle>& intervals);
  void evaluateKomaSeq();
  bool isFused(const Rectangle& upper, const Rectangle& lower) const;
  void reconstructKomas();
  void growFusedPanels();
  void resequenceFusedPanels();
  void adjustSequenceFlow();
  void measureKomaData();
  KomaDataPtr measure(const Rectangle& rect) const;
  void markSinglePanel();
  void adjustLayout();
  void adjustSeqArr();
  void adjustOffset();
  KomaResult outputResults();

  using PanelId = int;
  using FusedPair = std::pair<PanelId, PanelId>;  // upper level's panel, lower level's panel

  static void appendSingleKomaViews(const KomaDataPtr& koma, const KomaOptions& options,
                                    KomaLinkedList& out);
  static void appendFullWidthKomaViews(const KomaDataPtr& koma, const KomaOptions& options,
                                       KomaLinkedList& out);
  static void appendSplitFullWidth(const KomaDataPtr& koma, KomaLinkedList& out);
  static bool markUniform(const KomaDataPtr& koma);
  static void appendOverview(const KomaDataPtr& koma, KomaLinkedList& out);
  static void appendView(KomaLinkedList& out, double x, double y, double w, double h, int flags);
  static int countReferenceMatches(const KomaLinkedList& list, bool& upperWide, bool& lowerWide);

  KomaOptions _options;
  Rectangle _contentBox;
  BitmapDataPtr _cropped;
  int _width = 0;
  int _height = 0;
  double _countColorArray1Ms = 0;
  std::vector<double> _colorArray1;
  std::vector<double> _diffV;
  std::vector<Rectangle> _levels;
  std::vector<std::vector<double>> _subregionHistArr;
  std::vector<std::vector<double>> _subregionDiffArr;
  // Panel rectangles, addressed by id so that fusing can grow and move them between levels.
  std::vector<Rectangle> _panels;
  std::vector<std::vector<PanelId>> _komasH;
  // Per pair of neighbouring levels i, i + 1.
  std::vector<std::vector<FusedPair>> _fusedPairs;
  std::vector<Rectangle> _komaSeqArr;
  int _komaSeqLength = 0;
  KomaLinkedList _komaDataArr;
};

}  // namespace paxu
