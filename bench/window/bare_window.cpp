// Reference for the first-frame figure: a bare borderless SDL window of the
// launcher's size with the same software renderer, cleared and presented
// once. Prints the milliseconds from the given process start.

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_window_bare STARTED_AT_NANOSECONDS\n");
        return 2;
    }
    const long long startedAt = std::atoll(argv[1]);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_window_bare: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare", 480, 270, 960, 540, SDL_WINDOW_BORDERLESS);
    SDL_Renderer* renderer =
        window == nullptr ? nullptr : SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) {
        std::fprintf(stderr, "bench_window_bare: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    const auto sinceStart =
        std::chrono::system_clock::now().time_since_epoch() - std::chrono::nanoseconds(startedAt);
    std::printf("first frame: %.1f ms after process start\n",
                std::chrono::duration<double, std::milli>(sinceStart).count());
    return 0;
}
