#pragma once
#include "formats/BitmapData.h"
#include "platform/DisplayObject.h"

namespace paxu {

// A display node showing a BitmapData. Several nodes may share one BitmapData.
class Bitmap : public DisplayObject {
 public:
  explicit Bitmap(BitmapDataPtr data = nullptr, bool smoothing = false)
      : smoothing(smoothing), _data(std::move(data)) {}
  std::string className() const override { return "Bitmap"; }

  const BitmapDataPtr& bitmapData() const { return _data; }
  void setBitmapData(BitmapDataPtr d) {
    _data = std::move(d);
    contentChanged();
  }
  std::uint64_t contentVersion() const override {
    const auto id = reinterpret_cast<std::uintptr_t>(_data.get());
    return (DisplayObject::contentVersion() * 1000003u + id) * 1000003u +
           (_data ? _data->version() : 0);
  }
  bool smoothing = false;

  void paintContent(QPainter& p) override;
  bool hasContent() const override { return _data && !_data->disposed(); }
  bool contentContains(Point p) const override { return contentBounds().contains(p.x, p.y); }
  Rectangle contentBounds() const override { return hasContent() ? _data->rect() : Rectangle{}; }
  // The version of the pixels last drawn, so the renderer notices changes made in place.
  std::uint64_t paintedVersion() const { return _paintedVersion; }
  const BitmapData* paintedData() const { return _paintedData; }

 private:
  BitmapDataPtr _data;
  std::uint64_t _paintedVersion = ~0ull;
  const BitmapData* _paintedData = nullptr;
};

}  // namespace paxu
