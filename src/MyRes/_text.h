/*
 * Compile-time strings and switches that need no object: the class is only a scope, and its
 * deleted constructor keeps it from being instantiated.
 */
#pragma once
// Build constants of the product.
namespace paxu {

class _text {
 public:
  _text() = delete;
  static constexpr const char* VERSION = "5.0.0";
  static constexpr const char* APP_NAME = "PAXU manga Free";
  static constexpr bool IsKorvex = false;
  static constexpr bool IsTestAd = false;
  static constexpr bool IsKorvexDemo = false;
  static constexpr const char* COPYRIGHT =
      "Copyright (C) 2013-2024 PAXU Software. All rights reserved.";
  static constexpr const char* URL1 = "https://paxu.example.com/";
  // Repeats the address in URL1 as link target and as visible text, so the three must change
  // together.
  static constexpr const char* URL2 =
      "<a href=\"https://paxu.example.com/\">https://paxu.example.com/</a>";
};

}  // namespace paxu
