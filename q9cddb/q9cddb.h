// q9cddb: the CD database client library. C-linkage exports, and the records that cross the library
// boundary. The records keep their field order and integer widths; pointers are native, so the records
// holding pointers are larger than on a 32-bit build (the pointer-free heads keep their offsets).
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define Q9CDDB_EXPORT __attribute__((visibility("default")))
#else
#define Q9CDDB_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Connection settings. No pointers: the layout is fixed (1856 bytes).
typedef struct CddbSettings {
  uint16_t size;             // sizeof(CddbSettings)
  uint16_t protocol;         // 1 cddbp, 2 HTTP
  uint32_t flags;            // CDDB_FLAG_...
  char server[256];          // host name or address
  char path[256];            // HTTP path of the server's CDDB program
  char proxy[256];           // HTTP proxy host
  char user[256];            // the user's e-mail address
  char clientName[32];
  char clientVersion[12];
  uint32_t port;             // low 16 bits used
  uint32_t proxyPort;
  uint32_t timeout;          // per reply line, in units of 100 ms
  char proxyUser[256];
  char proxyPassword[256];
  char dialupConnection[256];
} CddbSettings;

enum {
  CDDB_PROTOCOL_CDDBP = 1,
  CDDB_PROTOCOL_HTTP = 2,
};

enum {
  CDDB_FLAG_PROXY = 0x02,
  CDDB_FLAG_PROXY_AUTH = 0x04,
  CDDB_FLAG_ASK_PASSWORD = 0x08,
  CDDB_FLAG_DIALUP = 0x10,
  CDDB_FLAG_AUTODIAL = 0x20,
  CDDB_FLAG_NO_ACTIVE_CONNECTION = 0x40,
  CDDB_FLAG_HANG_UP = 0x80,
  CDDB_FLAG_NEVER_CONFIRMED = 0x80000000u,
};

// One disc. Records follow each other by their own size (at least sizeof(CddbDisc)).
typedef struct CddbDisc {
  uint16_t size;
  uint8_t unused[6];
  uint32_t flags;            // CDDB_DISC_FOUND, CDDB_DISC_SUBMITTED
  uint32_t offsets[100];     // frame offsets of the tracks, then the lead-out
  uint32_t length;           // frames during a query, the entry's seconds after a read
  uint8_t tracks;            // at most 99
  char id[35];               // disc id, 8 hexadecimal digits
  char* artist;
  char* title;
  char* category;
  char* discIds;             // DISCID list, ids separated by commas
  char* extd;
  char** ttitle;             // tracks entries
  char** extt;               // tracks entries
} CddbDisc;

enum { CDDB_DISC_FOUND = 0x01, CDDB_DISC_SUBMITTED = 0x02 };

// One inexact match offered to the choice callback. No pointers: 298 bytes.
typedef struct CddbCandidate {
  char description[256];
  char category[32];
  char discId[10];
} CddbCandidate;

typedef int32_t (*CddbStatusCallback)(const char* text);
// Returns the index of the chosen candidate, or -1.
typedef int32_t (*CddbChoiceCallback)(CddbDisc* disc, CddbCandidate** candidates, int32_t count);

typedef struct CddbRequest {
  uint32_t unused;
  uint32_t flags;            // CDDB_REQUEST_...
  CddbSettings* settings;    // null: the library's settings (the pointer is replaced by theirs)
  CddbDisc* discs;
  uint32_t count;
  CddbStatusCallback status; // may be null
  CddbChoiceCallback choice; // may be null
  int32_t result;            // CDDB_RESULT_...; 1 while the request runs
  uint32_t found;            // discs found (query) or submitted (submit)
} CddbRequest;

enum {
  CDDB_REQUEST_WAIT = 0x01,
  CDDB_REQUEST_SUSPENDED = 0x02,
  CDDB_REQUEST_SUBMIT = 0x04,
};

enum {
  CDDB_RESULT_DONE = 0,
  CDDB_RESULT_RUNNING = 1,
  CDDB_RESULT_CANCELLED = 2,
  CDDB_RESULT_NO_INTERNET = 3,
  CDDB_RESULT_REFUSED = 4,
  CDDB_RESULT_NO_RESOURCES = 5,
  CDDB_RESULT_NOT_CONFIGURED = 7,
  CDDB_RESULT_SOCKET_ERROR = 8,
  CDDB_RESULT_NAME_NOT_FOUND = 9,
  CDDB_RESULT_HTTP_STATUS = 16,
  CDDB_RESULT_TIMEOUT = 17,
  CDDB_RESULT_SITES_REFUSED = 18,
};

// A running request's worker. It stays valid until the next request, site list or settings sheet
// starts a worker, or the library unloads.
typedef struct CddbWorker CddbWorker;

Q9CDDB_EXPORT CddbWorker* CDDB_Query(CddbRequest* request);
Q9CDDB_EXPORT CddbWorker* CDDB_Submit(CddbRequest* request);
Q9CDDB_EXPORT int32_t CDDB_Cancel(void);
Q9CDDB_EXPORT int32_t CDDB_GetSites(CddbSettings* settings);
Q9CDDB_EXPORT int32_t CDDB_CleanupDiscs(CddbDisc* first, uint32_t count);
// parent: a QWidget* or null; the second argument is ignored. 1 when closed with OK.
Q9CDDB_EXPORT int32_t CDDB_Settings(void* parent, int32_t unused);
// What a thread handle gives a caller: starting a worker made with CDDB_REQUEST_SUSPENDED, and waiting
// for a worker's end (milliseconds; a negative time waits without limit). 1 when it has ended.
Q9CDDB_EXPORT int32_t CDDB_ResumeWorker(CddbWorker* worker);
Q9CDDB_EXPORT int32_t CDDB_WaitWorker(CddbWorker* worker, int32_t milliseconds);

typedef int32_t (*CddbSettingsEntry)(void* parent, int32_t unused);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(CddbSettings) == 1856, "settings record size");
static_assert(offsetof(CddbSettings, port) == 1076 && offsetof(CddbSettings, proxyUser) == 1088 &&
                  offsetof(CddbSettings, dialupConnection) == 1600,
              "settings record layout");
static_assert(sizeof(CddbCandidate) == 298, "candidate record size");
static_assert(offsetof(CddbDisc, flags) == 8 && offsetof(CddbDisc, offsets) == 12 &&
                  offsetof(CddbDisc, length) == 412 && offsetof(CddbDisc, tracks) == 416 &&
                  offsetof(CddbDisc, id) == 417,
              "disc record head");
static_assert(offsetof(CddbRequest, flags) == 4, "request record head");
#endif
