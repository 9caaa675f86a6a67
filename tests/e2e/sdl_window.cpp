// SPDX-License-Identifier: MIT
// A started program as a game built on SDL 2 is one: it shows a window titled "SDL window",
// drawn in one colour, on whichever video driver SDL picks (SDL_VIDEODRIVER), until it is closed
// or killed.
#include <SDL.h>

#include <cstdio>

int main(int, char *[])
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window *window = SDL_CreateWindow("SDL window", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, 160, 120, 0);
    SDL_Renderer *renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "sdl_window: %s\n", SDL_GetError());
        return 1;
    }
    // A surface shows only once it has been drawn: each turn draws it again.
    for (SDL_Event event; !(SDL_WaitEventTimeout(&event, 100) && event.type == SDL_QUIT);) {
        SDL_SetRenderDrawColor(renderer, 40, 120, 200, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
