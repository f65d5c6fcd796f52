#pragma once
// The numbers of the resources compiled into fendrel.exe (resources/fendrel.rc).

#define FENDREL_ICON_ID 1
#define FENDREL_BANNER_ID 2

#ifdef __cplusplus
namespace fendrel::winui {
inline constexpr int kApplicationIconId = FENDREL_ICON_ID;
inline constexpr int kBannerId = FENDREL_BANNER_ID;
} // namespace fendrel::winui
#endif
