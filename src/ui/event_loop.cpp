/*
 * Drives the window. runEventLoop alternates the owner's tick with a run of SDL events, each sent
 * by handleEvent to the model's input functions. Before every wait it repaints with a fresh engine
 * snapshot whenever the model is marked dirty, and the tick comes again only after a frame
 * interval passes with no event. processPendingEvents does the same dispatch without waiting or
 * ticking.
 */
#include "ui/event_loop.hpp"

#include <SDL.h>

#include "ui/model/input.hpp"
#include "ui/model/window_model.hpp"
#include "ui/screen.hpp"

namespace {

// SDL gives text as UTF-8; the nickname entry takes it code point by code
// point, as typed characters.
void typeText(WindowModel& model, const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    while (*bytes != 0) {
        // Decodes one character per pass: "é" as 0xC3 0xA9 gives 0xC3 & 0x1F = 3, then (3 << 6) |
        // 0x29 = 0xE9. A byte from 0x80 to 0xBF with no lead byte is passed on as its own value. A
        // sequence cut short by a byte that is not a continuation passes what was decoded so far,
        // and that byte starts the next pass.
        std::uint32_t code = *bytes;
        int continuation = 0;
        if (code >= 0xF0) {
            code &= 0x07;
            continuation = 3;
        } else if (code >= 0xE0) {
            code &= 0x0F;
            continuation = 2;
        } else if (code >= 0xC0) {
            code &= 0x1F;
            continuation = 1;
        }
        ++bytes;
        for (; continuation > 0 && (*bytes & 0xC0) == 0x80; --continuation, ++bytes) {
            code = (code << 6) | (*bytes & 0x3F);
        }
        characterTyped(model, code);
    }
}

void handleEvent(Screen& screen, WindowModel& model, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            model.running = false;
            break;
        case SDL_WINDOWEVENT:
            // Any of these can leave stale pixels on screen, so the whole window is marked for
            // repaint.
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_RESTORED ||
                event.window.event == SDL_WINDOWEVENT_SHOWN) {
                model.invalidate(model.layout.windowRect);
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                model.running = false;
            }
            break;
        case SDL_MOUSEMOTION:
            pointerMoved(model, event.motion.x, event.motion.y);
            screen.showHandCursor(wantsHandCursor(model));
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                // Where no widget takes the press, the window manager moves
                // the window through the hit test before this event exists.
                pointerPressed(model, event.button.x, event.button.y);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                pointerReleased(model, event.button.x, event.button.y);
            }
            break;
        case SDL_MOUSEWHEEL:
            if (event.wheel.y != 0) {
                // The sign is normalised so that a flipped wheel turns the same way as a plain one
                // for wheelTurned.
                const int delta = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                                  : event.wheel.y;
                wheelTurned(model, delta);
            }
            break;
        case SDL_TEXTINPUT:
            typeText(model, event.text.text);
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_BACKSPACE) {
                characterTyped(model, backspaceCode);
            } else if (event.key.keysym.sym == SDLK_RETURN ||
                       event.key.keysym.sym == SDLK_KP_ENTER) {
                characterTyped(model, enterCode);
            } else if (event.key.keysym.sym == SDLK_ESCAPE) {
                escapePressed(model);
            }
            break;
        default:
            break;
    }
}

void repaintIfDirty(Screen& screen, WindowModel& model,
                    const std::function<PatcherSnapshot()>& engine) {
    if (model.repaint.dirty) {
        model.repaint.clear();
        screen.paint(model, engine());
    }
}

}  // namespace

void runEventLoop(Screen& screen, WindowModel& model, const EventLoopCalls& calls) {
    while (model.running) {
        calls.tick();
        model.firstTickDone = true;
        while (model.running) {
            repaintIfDirty(screen, model, calls.engine);
            SDL_Event event;
            // While events keep arriving within each interval, the inner loop keeps handling them
            // and the tick waits.
            if (SDL_WaitEventTimeout(&event, static_cast<int>(screen.frameInterval())) == 0) {
                break;  // a quiet frame interval: time for the next tick
            }
            handleEvent(screen, model, event);
        }
    }
}

void processPendingEvents(Screen& screen, WindowModel& model,
                          const std::function<PatcherSnapshot()>& engine) {
    SDL_Event event;
    // Every queued event is handled before the single repaint, so several changes show up in one
    // paint.
    while (SDL_PollEvent(&event) != 0) {
        handleEvent(screen, model, event);
    }
    repaintIfDirty(screen, model, engine);
}
