#pragma once
// The registry of the reading screen's panels: resizes them in registration order, switches
// between the normal and the full-screen layout, and finds a panel by its role.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/DisplayObject.h"

namespace paxu {

class Stage;

class PanelManager {
  class SingletonEnforcer {};

 public:
  explicit PanelManager(SingletonEnforcer);
  static PanelManager& getInstance();

  using Panel = std::shared_ptr<DisplayObject>;

  // Slots. Setters of the slots marked so also append to the resize and normal-mode lists.
  Panel pageViewPanel() const { return _pageViewPanel; }
  void setPageViewPanel(Panel p) { _pageViewPanel = std::move(p); }
  Panel controlPanel() const { return _controlPanel; }
  void setControlPanel(Panel p) { setListed(_controlPanel, std::move(p), true); }
  Panel controlPanelV() const { return _controlPanelV; }
  void setControlPanelV(Panel p) { setListed(_controlPanelV, std::move(p), true); }
  Panel creditPanel() const { return _creditPanel; }
  void setCreditPanel(Panel p) { setListed(_creditPanel, std::move(p), false); }
  Panel loadingIndicator() const { return _loadingIndicator; }
  void setLoadingIndicator(Panel p) { setListed(_loadingIndicator, std::move(p), false); }
  Panel alertPanel() const { return _alertPanel; }
  void setAlertPanel(Panel p) { _alertPanel = std::move(p); }
  // Puts an alert overlay with one line of text over the screen; the main page says how (it
  // owns the overlays). Without one the line goes to the diagnostics sink only.
  void setAlertShower(std::function<void(const std::string& line)> shower) {
    _alertShower = std::move(shower);
  }
  void showAlert(const std::string& line);
  // A line about the comic that stays open (a page passed over), shown over it for a moment;
  // the main page says how. Without one the line goes to the diagnostics sink only.
  void setNoticeShower(std::function<void(const std::string& line)> shower) {
    _noticeShower = std::move(shower);
  }
  void showNotice(const std::string& line);
  Panel fileBrowserPanel() const { return _fileBrowserPanel; }
  void setFileBrowserPanel(Panel p) { setListed(_fileBrowserPanel, std::move(p), false); }
  Panel fileBrowserRemotePanel() const { return _fileBrowserRemotePanel; }
  void setFileBrowserRemotePanel(Panel p) {
    setListed(_fileBrowserRemotePanel, std::move(p), false);
  }
  Panel catalogBrowserPanel() const { return _catalogBrowserPanel; }
  void setCatalogBrowserPanel(Panel p) { setListed(_catalogBrowserPanel, std::move(p), false); }
  Panel historyPanel() const { return _historyPanel; }
  void setHistoryPanel(Panel p) { setListed(_historyPanel, std::move(p), false); }
  // The page overview, over the page view.
  Panel pageOverviewPanel() const { return _pageOverviewPanel; }
  void setPageOverviewPanel(Panel p) { setListed(_pageOverviewPanel, std::move(p), false); }
  Panel komaLocationPanel() const { return _komaLocationPanel; }
  void setKomaLocationPanel(Panel p) { setListed(_komaLocationPanel, std::move(p), false); }
  Panel imagePanels() const { return _imagePanels; }
  void setImagePanels(Panel p) { setListed(_imagePanels, std::move(p), false); }
  // Write-only slots of the diagnostics panels.
  void setDebugBtnPanel(Panel p) { setListed(_debugBtnPanel, std::move(p), true); }
  void setDebugControlPanel(Panel p) { setListed(_debugControlPanel, std::move(p), true); }
  void setHistogramPanel(Panel p) { setListed(_histogramPanel, std::move(p), true); }
  void setTraceFieldPanel(Panel p) { setListed(_traceFieldPanel, std::move(p), true); }

  void addPanelList(Panel p);
  const std::vector<Panel>& resizeList() const { return _resizeList; }
  const std::vector<Panel>& normalModeList() const { return _normalList; }

  void resizeAll();
  void showPanel(DisplayObject* p) {
    if (p) p->setVisible(true);
  }
  void hidePanel(DisplayObject* p) {
    if (p) p->setVisible(false);
  }
  void bringToTop(DisplayObject* p);
  void bringToBottom(DisplayObject* p);
  void setScale(DisplayObject* p, double s) { p->setScale(s); }
  void setSize(DisplayObject* p, std::uint32_t w, std::uint32_t h) {
    p->setWidth(w);
    p->setHeight(h);
  }

  void setFullscreenMode();
  void setNormalMode();
  void showControlPanel();
  void hideControlPanel();
  void showKomaWaku();
  void hideKomaWaku();

 private:
  void setListed(Panel& slot, Panel p, bool normalMode);
  Stage* _stage;
  std::vector<Panel> _resizeList;
  std::vector<Panel> _normalList;
  std::function<void(const std::string&)> _alertShower;
  std::function<void(const std::string&)> _noticeShower;
  Panel _pageViewPanel, _controlPanel, _controlPanelV, _creditPanel, _loadingIndicator, _alertPanel,
      _fileBrowserPanel, _fileBrowserRemotePanel, _historyPanel, _komaLocationPanel, _imagePanels,
      _debugBtnPanel, _debugControlPanel, _histogramPanel, _traceFieldPanel;
  Panel _pageOverviewPanel;
  Panel _catalogBrowserPanel;
};

}  // namespace paxu
