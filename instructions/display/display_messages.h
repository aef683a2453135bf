// The standard failure messages that many display instructions share, by the labels the
// instruction tables use. Each ends the script; the formatted ones take the value named.
#pragma once

namespace kve::display_messages {

inline constexpr char kObjectHandle[] = "無効なオブジェクトハンドルが指定されました";
inline constexpr char kSpriteHandle[] = "無効なスプライトハンドルが指定されました";
inline constexpr char kFilterHandle[] = "無効なフィルターハンドルが指定されました";
inline constexpr char kEffectorHandle[] = "無効なエフェクターハンドルが指定されました";
inline constexpr char kMapHandle[] = "無効なマップハンドルが指定されました";
inline constexpr char kLandscapeHandle[] = "無効なランドスケープハンドルが指定されました";
inline constexpr char kWindowHandle[] = "無効なウィンドウハンドルが指定されました";
inline constexpr char kKnobHandle[] = "無効なノブハンドルが指定されました";
inline constexpr char kGroupHandle[] = "無効なグループハンドルが指定されました";
inline constexpr char kParticleScreenHandle[] =
    "無効なパーティクルスクリーンハンドルが指定されました";
inline constexpr char kRainScreenHandle[] = "無効なレインスクリーンハンドルが指定されました";
inline constexpr char kChildWindowHandle[] = "無効なチャイルドウィンドウハンドルが指定されました";
// printf forms: the frame rate; the bitmap number.
inline constexpr char kFrameRate[] = "無効なフレームレート [ %d ] が指定されました";
inline constexpr char kNoFont[] = "指定されたウィンドウにはフォントが設定されていません";
inline constexpr char kBitmapMissing[] = "指定されたビットマップ [ %d ] は存在しません";
// The font refusals of the window font and the text-drawing rows: the size, the width rate, the
// font number (with kBitmapMissing, the text failures of the text-drawing rows).
inline constexpr char kFontSize[] = "指定されたフォントサイズ [ %d ] は無効です";
inline constexpr char kFontWidth[] = "指定されたフォント幅 [ %d ] は無効です";
inline constexpr char kFontNumber[] = "指定されたフォント番号 [ %d ] は無効です";
// The refused size of a particle or rain screen: width, height.
inline constexpr char kScreenSize[] = "無効なスクリーンサイズ [ %d , %d ] が指定されました";

}  // namespace kve::display_messages
