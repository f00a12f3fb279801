// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
/* A libvbmp3.so that forwards every call to the real library and writes one line per call to a
   log, so scripted sessions can show which calls a build of the program makes.
   CALLLOG_LIBRARY   path of the real libvbmp3.so (opened on the first call)
   CALLLOG_FILE      log to append to
   CALLLOG_MEDIA_DIR folder whose name is written as <media> in opened paths, so logs of
                     different runs compare equal */
#include "vbmp3.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Filled once by load from the real library. Each exported vbmp3_ function forwards through the
// matching pointer.
static struct {
    int16_t (*init)(void);
    void (*free)(void);
    int16_t (*open)(char*, TrackInfo8*);
    void (*close)(void);
    int16_t (*play)(void);
    int16_t (*stop)(void);
    int16_t (*pause)(void);
    int16_t (*restart)(void);
    int32_t (*getState)(int32_t*);
    void (*seek)(int32_t);
    void (*setVolume)(int32_t, int32_t);
    void (*getVolume)(int32_t*, int32_t*);
    void (*getSpectrum)(int32_t*, int32_t*);
    void (*setFftWindow)(int32_t);
    int32_t (*getVersion)(void);
    int32_t (*getTiming)(int64_t*, int64_t*, int32_t*);
    void (*setPlaybackOptions)(int32_t);
    int32_t (*getOpenFailure)(char*, int32_t);
} real;

// Makes load run exactly once, even when the first calls arrive on several threads.
static pthread_once_t loaded = PTHREAD_ONCE_INIT;
// Keeps lines written from different threads from interleaving.
static pthread_mutex_t logLock = PTHREAD_MUTEX_INITIALIZER;
// Stays −1 until load opens the log.
static int logFd = -1;

// A null detail, as dlerror can return, prints as "(unknown)".
static void die(const char* what, const char* detail) {
    fprintf(stderr, "calllog: %s: %s\n", what, detail ? detail : "(unknown)");
    abort();
}

// Aborts at the first call if the real library lacks any of the eighteen entry points, instead of
// failing later on a null pointer.
static void* need(void* handle, const char* name) {
    void* symbol = dlsym(handle, name);
    if (!symbol)
        die("missing symbol", name);
    return symbol;
}

// Both variables are required. RTLD_NOW makes dlopen resolve every symbol at once, so a broken
// real library fails here.
static void load(void) {
    const char* libraryPath = getenv("CALLLOG_LIBRARY");
    const char* logPath = getenv("CALLLOG_FILE");
    if (!libraryPath || !logPath)
        die("environment", "CALLLOG_LIBRARY and CALLLOG_FILE must be set");
    void* handle = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        die("cannot open the real library", dlerror());
    *(void**)&real.init = need(handle, "vbmp3_init");
    *(void**)&real.free = need(handle, "vbmp3_free");
    *(void**)&real.open = need(handle, "vbmp3_open");
    *(void**)&real.close = need(handle, "vbmp3_close");
    *(void**)&real.play = need(handle, "vbmp3_play");
    *(void**)&real.stop = need(handle, "vbmp3_stop");
    *(void**)&real.pause = need(handle, "vbmp3_pause");
    *(void**)&real.restart = need(handle, "vbmp3_restart");
    *(void**)&real.getState = need(handle, "vbmp3_getState");
    *(void**)&real.seek = need(handle, "vbmp3_seek");
    *(void**)&real.setVolume = need(handle, "vbmp3_setVolume");
    *(void**)&real.getVolume = need(handle, "vbmp3_getVolume");
    *(void**)&real.getSpectrum = need(handle, "vbmp3_getSpectrum");
    *(void**)&real.setFftWindow = need(handle, "vbmp3_setFftWindow");
    *(void**)&real.getVersion = need(handle, "vbmp3_getVersion");
    *(void**)&real.getTiming = need(handle, "vbmp3_getTiming");
    *(void**)&real.setPlaybackOptions = need(handle, "vbmp3_setPlaybackOptions");
    *(void**)&real.getOpenFailure = need(handle, "vbmp3_getOpenFailure");
    // O_APPEND puts every write at the end, even with other processes sharing the log. The file is
    // created with mode 0644 if missing.
    logFd = open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0)
        die("cannot open the log", logPath);
}

// Every exported function calls this before touching real or logFd.
static void ensureLoaded(void) {
    pthread_once(&loaded, load);
}

/* One write per line, so a reader polling the file never sees half a call. */
static void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void logLine(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // The size limit leaves one byte for the newline. vsnprintf returns the untruncated length.
    int length = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (length < 0)
        return;
    // Clamps to the 1022 characters actually in the buffer: a 2000-character line becomes 1022
    // characters plus the newline.
    if ((size_t)length > sizeof line - 2)
        length = (int)sizeof line - 2;
    line[length++] = '\n';
    pthread_mutex_lock(&logLock);
    // Retries partial writes, and gives up on an error or a zero write.
    for (ssize_t done = 0; done < length;) {
        ssize_t n = write(logFd, line + done, (size_t)(length - done));
        if (n <= 0)
            break;
        done += n;
    }
    pthread_mutex_unlock(&logLock);
}

/* Paths under the media folder are written relative to it; anything else as given. */
static void showPath(const char* path, char* buffer, size_t size) {
    // With media set to /tmp/m, /tmp/m/a.mp3 shows as <media>/a.mp3 and /tmp/m alone as <media>.
    // /tmp/mx/a.mp3 is not matched, because the next character must be '/' or the end.
    const char* media = getenv("CALLLOG_MEDIA_DIR");
    size_t prefix = media ? strlen(media) : 0;
    if (!path)
        snprintf(buffer, size, "(null)");
    else if (prefix > 0 && strncmp(path, media, prefix) == 0 &&
             (path[prefix] == '/' || !path[prefix]))
        snprintf(buffer, size, "<media>%s", path + prefix);
    else
        snprintf(buffer, size, "%s", path);
}

// Each wrapper forwards first and logs afterwards, so the line can carry the result. A call that
// never returns leaves no line.
int16_t vbmp3_init(void) {
    ensureLoaded();
    int16_t result = real.init();
    logLine("init -> %d", result);
    return result;
}

void vbmp3_free(void) {
    ensureLoaded();
    real.free();
    logLine("free");
}

int16_t vbmp3_open(char* path, TrackInfo8* info) {
    ensureLoaded();
    /* Copied first: the library may rewrite the path in place. */
    char asked[600];
    // Longer paths are truncated to 599 characters in the log only; the library gets the full
    // path.
    showPath(path, asked, sizeof asked);
    int16_t result = real.open(path, info);
    // The length from info is logged only for a nonzero result with non-null info.
    if (result != 0 && info)
        logLine("open %s -> %d length=%d", asked, result, (int)info->length);
    else
        logLine("open %s -> %d", asked, result);
    return result;
}

void vbmp3_close(void) {
    ensureLoaded();
    real.close();
    logLine("close");
}

int16_t vbmp3_play(void) {
    ensureLoaded();
    int16_t result = real.play();
    logLine("play -> %d", result);
    return result;
}

int16_t vbmp3_stop(void) {
    ensureLoaded();
    int16_t result = real.stop();
    logLine("stop -> %d", result);
    return result;
}

int16_t vbmp3_pause(void) {
    ensureLoaded();
    int16_t result = real.pause();
    logLine("pause -> %d", result);
    return result;
}

int16_t vbmp3_restart(void) {
    ensureLoaded();
    int16_t result = real.restart();
    logLine("restart -> %d", result);
    return result;
}

int32_t vbmp3_getState(int32_t* pos) {
    ensureLoaded();
    int32_t result = real.getState(pos);
    // A null out-pointer is logged as −1 in place of its value.
    logLine("getState -> %d pos=%d", (int)result, pos ? (int)*pos : -1);
    return result;
}

void vbmp3_seek(int32_t pos) {
    ensureLoaded();
    real.seek(pos);
    logLine("seek %d", (int)pos);
}

void vbmp3_setVolume(int32_t left, int32_t right) {
    ensureLoaded();
    real.setVolume(left, right);
    logLine("setVolume %d %d", (int)left, (int)right);
}

void vbmp3_getVolume(int32_t* left, int32_t* right) {
    ensureLoaded();
    real.getVolume(left, right);
    logLine("getVolume -> %d %d", left ? (int)*left : -1, right ? (int)*right : -1);
}

// Logs only the call, not the spectrum values, so there is one line per frame.
void vbmp3_getSpectrum(int32_t* specA, int32_t* specB) {
    ensureLoaded();
    real.getSpectrum(specA, specB);
    logLine("getSpectrum");
}

void vbmp3_setFftWindow(int32_t kind) {
    ensureLoaded();
    real.setFftWindow(kind);
    logLine("setFftWindow %d", (int)kind);
}

int32_t vbmp3_getVersion(void) {
    ensureLoaded();
    int32_t result = real.getVersion();
    logLine("getVersion -> %d", (int)result);
    return result;
}

int32_t vbmp3_getTiming(int64_t* heardFrame, int64_t* lengthFrames, int32_t* rate) {
    ensureLoaded();
    int32_t result = real.getTiming(heardFrame, lengthFrames, rate);
    // Each null out-pointer is logged as −1.
    logLine("getTiming -> %d heard=%lld length=%lld rate=%d", (int)result,
            heardFrame ? (long long)*heardFrame : -1LL,
            lengthFrames ? (long long)*lengthFrames : -1LL, rate ? (int)*rate : -1);
    return result;
}

void vbmp3_setPlaybackOptions(int32_t flags) {
    ensureLoaded();
    real.setPlaybackOptions(flags);
    logLine("setPlaybackOptions %d", (int)flags);
}

/* A query: logged for reading, but not among the calls that change the library, so the recorded
   sessions compare as before. */
int32_t vbmp3_getOpenFailure(char* text, int32_t size) {
    ensureLoaded();
    int32_t result = real.getOpenFailure(text, size);
    // Logs an empty text when there is no buffer to read.
    logLine("getOpenFailure -> %s", text && size > 0 ? text : "");
    return result;
}
