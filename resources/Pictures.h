#pragma once

#include <VeltBinaryData.h>

/** The panel's embedded pictures under the names the panel code uses.

    The files in resources/pictures are named for what they show; the panel has always referred
    to them by these resource names, so both are kept and tied together here. The pictures drawn
    at twice the size (background_released_2x_png, ...) and the backgrounds kept ready-made for
    the panel's first size (background_released_default_png, ...) are known only by their file
    names.
*/
namespace VELTBIN
{
    inline const char* const& temp_binary_data_10 = background_released_png;       // 540 x 580, released
    inline constexpr int temp_binary_data_10Size = background_released_pngSize;
    inline const char* const& temp_binary_data_11 = background_pressed_png;        // 540 x 580, pressed
    inline constexpr int temp_binary_data_11Size = background_pressed_pngSize;
    inline const char* const& temp_binary_data_6 = background_half_released_png;   // 270 x 290, released
    inline constexpr int temp_binary_data_6Size = background_half_released_pngSize;
    inline const char* const& temp_binary_data_7 = background_half_pressed_png;    // 270 x 290, pressed
    inline constexpr int temp_binary_data_7Size = background_half_pressed_pngSize;
    inline const char* const& temp_binary_data_8 = fader_thumb_png;                // 22 x 33, normal
    inline constexpr int temp_binary_data_8Size = fader_thumb_pngSize;
    inline const char* const& temp_binary_data_9 = fader_thumb_highlighted_png;    // 22 x 33, highlighted
    inline constexpr int temp_binary_data_9Size = fader_thumb_highlighted_pngSize;
    inline const char* const& temp_binary_data_16 = about_png;                     // 528 x 212
    inline constexpr int temp_binary_data_16Size = about_pngSize;
    inline const char* const& temp_binary_data_17 = about_close_png;               // 48 x 17, normal
    inline constexpr int temp_binary_data_17Size = about_close_pngSize;
    inline const char* const& temp_binary_data_15 = about_close_highlighted_png;   // 48 x 17, highlighted and pressed
    inline constexpr int temp_binary_data_15Size = about_close_highlighted_pngSize;
}
