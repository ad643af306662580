// SDL is opened when the chalk sound first needs it, on the sound's keeper thread, not at start-up.
// Linked directly, SDL and the thirty libraries it brings (PulseAudio, ALSA, libsndfile and its
// codecs, Wayland, DRM) are mapped and relocated before main() runs, on the way to the first frame:
// the largest cost the window had beyond a bare Qt window's own start-up. So the few SDL functions
// the sound calls are defined here, each forwarding to the library once it is open.
// Without the library they answer as SDL does when no audio can start, and the chalk is silent.
// The library is never closed: SDL's threads and handlers may outlive any one use of it.
#include <SDL.h>

#include <atomic>
#include <dlfcn.h>

namespace {

struct Sdl {
    decltype(&SDL_SetHint) setHint = nullptr;
    decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
    decltype(&SDL_WasInit) wasInit = nullptr;
    decltype(&SDL_Quit) quit = nullptr;
    decltype(&SDL_TLSCleanup) tlsCleanup = nullptr;
    decltype(&SDL_RWFromConstMem) rwFromConstMem = nullptr;
    decltype(&SDL_LoadWAV_RW) loadWav = nullptr;
    decltype(&SDL_FreeWAV) freeWav = nullptr;
    decltype(&SDL_OpenAudioDevice) openAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice = nullptr;
};

template <typename F> bool take(void* library, const char* name, F& to)
{
    to = reinterpret_cast<F>(dlsym(library, name));
    return to != nullptr;
}

std::atomic<const Sdl*> openSdl{nullptr};

// The library's functions, opening it on the first call; null when it cannot be opened or lacks
// one of them.
const Sdl* sdl()
{
    static const Sdl* const opened = []() -> const Sdl* {
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static Sdl s;
        const bool all = take(library, "SDL_SetHint", s.setHint) && take(library, "SDL_InitSubSystem", s.initSubSystem)
            && take(library, "SDL_QuitSubSystem", s.quitSubSystem) && take(library, "SDL_WasInit", s.wasInit)
            && take(library, "SDL_Quit", s.quit) && take(library, "SDL_TLSCleanup", s.tlsCleanup)
            && take(library, "SDL_RWFromConstMem", s.rwFromConstMem) && take(library, "SDL_LoadWAV_RW", s.loadWav)
            && take(library, "SDL_FreeWAV", s.freeWav) && take(library, "SDL_OpenAudioDevice", s.openAudioDevice)
            && take(library, "SDL_PauseAudioDevice", s.pauseAudioDevice)
            && take(library, "SDL_CloseAudioDevice", s.closeAudioDevice);
        if (!all)
            return nullptr;
        openSdl.store(&s, std::memory_order_release);
        return &s;
    }();
    return opened;
}

// The library's functions if it is open already. What only undoes or asks about what was done
// through the library has nothing to do before it is open, and never opens it.
const Sdl* sdlIfOpen()
{
    return openSdl.load(std::memory_order_acquire);
}

} // namespace

SDL_bool SDL_SetHint(const char* name, const char* value)
{
    const Sdl* s = sdl();
    return s ? s->setHint(name, value) : SDL_FALSE;
}

int SDL_InitSubSystem(Uint32 flags)
{
    const Sdl* s = sdl();
    return s ? s->initSubSystem(flags) : -1;
}

void SDL_QuitSubSystem(Uint32 flags)
{
    if (const Sdl* s = sdlIfOpen())
        s->quitSubSystem(flags);
}

Uint32 SDL_WasInit(Uint32 flags)
{
    const Sdl* s = sdlIfOpen();
    return s ? s->wasInit(flags) : 0;
}

void SDL_Quit()
{
    if (const Sdl* s = sdlIfOpen())
        s->quit();
}

void SDL_TLSCleanup()
{
    if (const Sdl* s = sdlIfOpen())
        s->tlsCleanup();
}

SDL_RWops* SDL_RWFromConstMem(const void* mem, int size)
{
    const Sdl* s = sdl();
    return s ? s->rwFromConstMem(mem, size) : nullptr;
}

SDL_AudioSpec* SDL_LoadWAV_RW(SDL_RWops* src, int freesrc, SDL_AudioSpec* format, Uint8** audioBuf, Uint32* audioLen)
{
    const Sdl* s = sdl();
    return s ? s->loadWav(src, freesrc, format, audioBuf, audioLen) : nullptr;
}

void SDL_FreeWAV(Uint8* audioBuf)
{
    if (const Sdl* s = sdlIfOpen())
        s->freeWav(audioBuf);
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int isCapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowedChanges)
{
    const Sdl* s = sdl();
    return s ? s->openAudioDevice(device, isCapture, desired, obtained, allowedChanges) : 0;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pauseOn)
{
    if (const Sdl* s = sdlIfOpen())
        s->pauseAudioDevice(dev, pauseOn);
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID dev)
{
    if (const Sdl* s = sdlIfOpen())
        s->closeAudioDevice(dev);
}
