#pragma once
// The drawable pictures of the widgets, made once by the screen for its
// renderer: four per button (normal, hover, pressed, disabled; one picture
// may serve several states and several widgets) and the progress marker.
// Painting picks the one a widget's state asks for.

#include <array>

#include "ui/cached_image.hpp"
#include "ui/model/image_button.hpp"
#include "ui/model/views.hpp"

struct ButtonPictures {
    CachedImage normal;
    CachedImage hover;
    CachedImage pressed;
    CachedImage disabled;

    // The picture for a button's state: disabled, else pressed, else
    // hovered, else normal.
    const CachedImage& forState(const ImageButton& button) const {
        if (button.disabled) {
            return disabled;
        }
        if (button.pressed) {
            return pressed;
        }
        if (button.hovered) {
            return hover;
        }
        return normal;
    }
};

struct WidgetPictures {
    std::array<ButtonPictures, widgetCount> buttons;
    CachedImage marker;  // the glowing line of both progress bars

    ButtonPictures& of(WidgetId id) { return buttons[static_cast<std::size_t>(id)]; }
    const ButtonPictures& of(WidgetId id) const { return buttons[static_cast<std::size_t>(id)]; }
};
