#pragma once
// The kinds of machine-readable code, as the capture metadata output names
// them. Kept apart so that code naming a kind need not see the capture types.

namespace platform {

namespace MetadataObjectType {
inline constexpr const char* aztec = "org.iso.Aztec";
inline constexpr const char* code128 = "org.iso.Code128";
inline constexpr const char* code39 = "org.iso.Code39";
inline constexpr const char* code93 = "com.intermec.Code93";
inline constexpr const char* dataMatrix = "org.iso.DataMatrix";
inline constexpr const char* ean13 = "org.gs1.EAN-13";
inline constexpr const char* ean8 = "org.gs1.EAN-8";
inline constexpr const char* itf14 = "org.gs1.ITF14";
inline constexpr const char* pdf417 = "org.iso.PDF417";
inline constexpr const char* qr = "org.iso.QRCode";
inline constexpr const char* upce = "org.gs1.UPC-E";
}  // namespace MetadataObjectType

}  // namespace platform
