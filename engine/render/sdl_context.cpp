/*
 * Counts the living contexts, so the first starts SDL_ttf and SDL_image and the last stops them. A
 * context that failed is not counted, and its destructor does nothing.
 */
#include "engine/render/sdl_context.hpp"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

namespace engine::render {
namespace {
int users = 0;
}  // namespace

SdlContext::SdlContext() {
    if (users == 0) {
        SDL_SetMainReady();
        if (TTF_Init() != 0) {
            error_ = std::string("SDL_ttf could not start: ") + TTF_GetError();
            return;
        }
        if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
            error_ = std::string("SDL_image could not start: ") + IMG_GetError();
            // Undone here because the uncounted context's destructor will not do it.
            TTF_Quit();
            return;
        }
    }
    ++users;
    ok_ = true;
}

SdlContext::~SdlContext() {
    if (!ok_) return;
    if (--users == 0) {
        IMG_Quit();
        TTF_Quit();
    }
}

}  // namespace engine::render
