#pragma once
// Everything one page's detection produced. Only komaDataArr drives the animation; the
// profiles feed the histogram graphs.
#include <vector>

#include "formats/Geom.h"
#include "formats/KomaLinkedList.h"

namespace paxu {

struct KomaResult {
  // The final records in reading order, in analysis-image coordinates.
  KomaLinkedList komaDataArr;
  // The final records' rectangles, in list order, in analysis-image coordinates.
  std::vector<Rectangle> komaSeqArr;
  // Each row of panels after merging, left to right, in content-box coordinates.
  std::vector<std::vector<Rectangle>> komasH;
  // Panels found before the four-panel and partial-view adjustments.
  int komaSeqLength = 0;
  struct Performance {
    double countColorArray1 = 0;  // ms
  } performance;
  std::vector<double> colorArray1;
  std::vector<double> diffV;
  std::vector<std::vector<double>> subregionHistArr;
  std::vector<std::vector<double>> subregionDiffArr;
  double threshold_H = 0;
  double threshold_V = 0;
  double haba_H = 0;
  double haba_V = 0;
  // The page without its blank margins, in analysis-image coordinates.
  Rectangle contentBox;
};

}  // namespace paxu
