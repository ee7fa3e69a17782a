// Event and mutex semaphores. A named one is a System V semaphore set, laid
// out as the original lays them out so that processes of either can share
// it by name: each is a set of three (state, how many processes hold it,
// type), found by a key made from its name, and one global set of two (a
// lock, how many processes use it) serialises creating, opening and
// closing. Its handle is the set's id as a native int in four bytes. The
// sets a process created or opened are closed when it ends normally; a
// process killed outright leaves them, as the original does.
//
// A semaphore without a name can be reached only by the process that made
// it, so it lives in the process's own memory and needs nothing of the
// system: it goes with the process however that ends. Its handle is a
// negative int, which no set id is.

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include "rexxutil/groups.h"
#include "rexxutil/util.h"

namespace {

// The semaphores of a set.
constexpr unsigned short STATE = 0;  // event: 1 posted; mutex: 1 free
constexpr unsigned short HOLDERS = 1;
constexpr unsigned short TYPE = 2;

// The values of TYPE.
constexpr unsigned short MUTEX = 1;
constexpr unsigned short MANUAL_EVENT = 2;
constexpr unsigned short AUTO_EVENT = 3;

// The global set's semaphores.
constexpr unsigned short LOCK = 0;
constexpr unsigned short USERS = 1;

constexpr int ERROR_INVALID_HANDLE = 6;
constexpr int ERROR_TIMEOUT = 121;

// Glibc leaves this union to the caller.
union SemArgument {
  int val;
  semid_ds* buf;
  unsigned short* array;
};

// The key of a name: the sum of each byte times its position from 1, as
// the original makes it (different names can meet).
key_t KeyOf(std::string_view name) {
  uint32_t key = 0;
  for (size_t i = 0; i < name.size(); ++i)
    key += static_cast<uint8_t>(name[i]) * static_cast<uint32_t>(i + 1);
  return static_cast<key_t>(key);
}

// A set this process holds: how many times it created or opened it.
struct Held {
  int times = 0;
};

// A semaphore without a name: its state (event: 1 posted; mutex: 1 free)
// and its type.
struct Private {
  int state;
  unsigned short type;
};

// The sets this process holds, and the global set once this process has
// joined it (-1 before); the semaphores without a name, and the handle the
// next one gets.
struct SemaphoreState {
  std::map<int, Held> held;
  int global = -1;
  bool cleanupRegistered = false;
  std::map<int, Private> privates;
  int nextPrivate = -1;
};
SemaphoreState state;

bool SemOp(int id, unsigned short number, short change, short flags) {
  sembuf op = {number, change, flags};
  int rc;
  do
    rc = semop(id, &op, 1);
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

void Unlock() {
  SemOp(state.global, LOCK, 1, SEM_UNDO);
}

// Takes the global lock, joining the global set first when this process
// has not yet: the first process creates it, and the last to leave
// removes it. False when the set cannot be had.
bool Lock() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (state.global >= 0) {
      if (SemOp(state.global, LOCK, -1, SEM_UNDO))
        return true;
      if (errno != EIDRM && errno != EINVAL)
        return false;
      state.global = -1;  // removed by the last user: it will be made anew
      continue;
    }
    key_t key = KeyOf("/tmp/regutil.sem");
    int id = semget(key, 2, 0666 | IPC_CREAT | IPC_EXCL);
    if (id >= 0) {
      // New sets start at zero, so others wait until the lock is opened;
      // opened without SEM_UNDO, since this process never took it.
      SemArgument users;
      users.val = 1;
      semctl(id, USERS, SETVAL, users);
      SemOp(id, LOCK, 1, 0);
      state.global = id;
      continue;
    }
    if (errno != EEXIST)
      return false;
    id = semget(key, 2, 0);
    if (id < 0)
      continue;
    if (!SemOp(id, LOCK, -1, SEM_UNDO))
      continue;
    state.global = id;
    SemOp(id, USERS, 1, 0);
    return true;
  }
  return false;
}

// Lets go of one hold on a set: the set goes when nobody holds it. Under
// the global lock.
void Release(int id) {
  SemOp(id, HOLDERS, -1, IPC_NOWAIT);
  if (semctl(id, HOLDERS, GETVAL) == 0)
    semctl(id, 0, IPC_RMID);
}

// Closes what the process still holds and leaves the global set.
void CloseEverything() {
  if (state.global < 0)
    return;
  bool locked = Lock();
  for (auto [id, held] : state.held)
    for (int i = 0; i < held.times; ++i)
      Release(id);
  state.held.clear();
  if (locked) {
    SemOp(state.global, USERS, -1, IPC_NOWAIT);
    if (semctl(state.global, USERS, GETVAL) == 0)
      semctl(state.global, 0, IPC_RMID);
    else
      Unlock();
  }
  state.global = -1;
}

void Hold(int id) {
  if (!state.cleanupRegistered) {
    atexit(CloseEverything);
    state.cleanupRegistered = true;
  }
  ++state.held[id].times;
}

void SetHandle(PRXSTRING result, int id) {
  char bytes[sizeof id];
  memcpy(bytes, &id, sizeof id);
  SetResult(result, {bytes, sizeof bytes});
}

// A new semaphore without a name; its handle.
int CreatePrivate(unsigned short type) {
  int id = state.nextPrivate;
  state.nextPrivate = id == INT_MIN ? -1 : id - 1;
  state.privates[id] = {type == MUTEX ? 1 : 0, type};
  return id;
}

// The set of a name, made when create and none exists; -1 when there is
// none (or it cannot be had).
int OpenNamed(std::string_view name, bool create, unsigned short type) {
  if (!Lock())
    return -1;
  key_t key = KeyOf(name);
  int id = create ? semget(key, 3, 0666 | IPC_CREAT | IPC_EXCL) : -1;
  if (id >= 0) {
    unsigned short values[3] = {static_cast<unsigned short>(type == MUTEX ? 1 : 0), 1, type};
    SemArgument all;
    all.array = values;
    semctl(id, 0, SETALL, all);
  } else {
    id = semget(key, 3, 0);
    if (id >= 0 && !SemOp(id, HOLDERS, 1, 0))
      id = -1;
  }
  Unlock();
  return id;
}

// Creates or opens a semaphore; the handle, or '' when it cannot be had.
void Create(PRXSTRING result, ULONG argc, const RXSTRING argv[], unsigned short type) {
  std::string_view name = Arg(argc, argv, 0);
  if (name.empty()) {
    SetHandle(result, CreatePrivate(type));
    return;
  }
  int id = OpenNamed(name, true, type);
  if (id < 0) {
    SetResult(result, "");
    return;
  }
  Hold(id);
  SetHandle(result, id);
}

// SysCreateEventSem([name [, manual]])
APIRET SysCreateEventSem(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc > 2)
    return INCORRECT_CALL;
  Create(result, argc, argv, AtoiArg(argc, argv, 1) != 0 ? MANUAL_EVENT : AUTO_EVENT);
  return CALL_DONE;
}

// SysCreateMutexSem([name])
APIRET SysCreateMutexSem(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc > 1)
    return INCORRECT_CALL;
  Create(result, argc, argv, MUTEX);
  return CALL_DONE;
}

// SysOpenEventSem(name), SysOpenMutexSem(name): the handle, or '' when
// there is no semaphore of that name.
APIRET OpenSemaphore(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 1)
    return INCORRECT_CALL;
  std::string_view name = Arg(argc, argv, 0);
  int id = name.empty() ? -1 : OpenNamed(name, false, 0);
  if (id < 0) {
    SetResult(result, "");
    return CALL_DONE;
  }
  Hold(id);
  SetHandle(result, id);
  return CALL_DONE;
}

// The set a handle argument names, when this process holds it: a process
// works only on the semaphores it created or opened.
bool HandleArg(ULONG argc, const RXSTRING argv[], int* id) {
  std::string_view handle = Arg(argc, argv, 0);
  if (handle.size() != sizeof *id)
    return false;
  memcpy(id, handle.data(), sizeof *id);
  return state.held.contains(*id) || state.privates.contains(*id);
}

// The semaphore without a name behind a handle; null for a set.
Private* PrivateOf(int id) {
  auto at = state.privates.find(id);
  return at == state.privates.end() ? nullptr : &at->second;
}

// The functions that take a handle and maybe a timeout: checks the
// argument count and the handle, then does the work and returns its code.
template <ULONG most, int (*work)(int id, ULONG argc, const RXSTRING argv[])>
APIRET WithHandle(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 1 || argc > most)
    return INCORRECT_CALL;
  int id;
  SetResultNumber(result, HandleArg(argc, argv, &id) ? work(id, argc, argv) : ERROR_INVALID_HANDLE);
  return CALL_DONE;
}

int Close(int id, ULONG, const RXSTRING[]) {
  if (state.privates.erase(id) != 0)
    return 0;
  Held& held = state.held[id];
  if (Lock()) {
    Release(id);
    Unlock();
  }
  if (--held.times == 0)
    state.held.erase(id);
  return 0;
}

// Applies ops at once, waiting up to the timeout argument in
// milliseconds (omitted or 0: for ever; negative: not at all). 0 when
// done, ERROR_TIMEOUT otherwise.
int Obtain(int id, std::span<sembuf> ops, ULONG argc, const RXSTRING argv[]) {
  long ms = AtoiArg(argc, argv, 1);
  timespec timeout = {static_cast<time_t>(ms / 1000), (ms % 1000) * 1000000};
  for (sembuf& op : ops)
    op.sem_flg = static_cast<short>(op.sem_flg | (ms < 0 ? IPC_NOWAIT : 0));
  SignalWatch watch;  // a signal ends the wait, and then the script
  for (;;) {
    if (semtimedop(id, ops.data(), ops.size(), ms > 0 ? &timeout : nullptr) == 0)
      return 0;
    if (errno != EINTR || Stopped())
      return ERROR_TIMEOUT;
  }
}

// Waits on a semaphore without a name, which only this process could
// change: for the timeout argument in milliseconds (omitted or 0: until a
// signal stops the script; negative: not at all). ERROR_TIMEOUT.
int WaitInVain(ULONG argc, const RXSTRING argv[]) {
  long ms = AtoiArg(argc, argv, 1);
  SignalWatch watch;
  if (ms == 0) {
    while (!Stopped())
      pause();
  } else if (ms > 0) {
    timespec left = {static_cast<time_t>(ms / 1000), (ms % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR && !Stopped()) {
    }
  }
  return ERROR_TIMEOUT;
}

// Takes a semaphore without a name when its state allows, else waits in
// vain; take leaves the state as it was (a manual-reset event).
int TakePrivate(Private* p, bool take, ULONG argc, const RXSTRING argv[]) {
  if (p->state == 0)
    return WaitInVain(argc, argv);
  if (take)
    p->state = 0;
  return 0;
}

int RequestMutex(int id, ULONG argc, const RXSTRING argv[]) {
  if (Private* p = PrivateOf(id))
    return TakePrivate(p, true, argc, argv);
  sembuf take[] = {{STATE, -1, SEM_UNDO}};
  return Obtain(id, take, argc, argv);
}

// Frees the mutex whoever holds it; freeing it twice frees it once.
int ReleaseMutex(int id, ULONG, const RXSTRING[]) {
  if (Private* p = PrivateOf(id)) {
    p->state = 1;
    return 0;
  }
  SemArgument free;
  free.val = 1;
  semctl(id, STATE, SETVAL, free);
  return 0;
}

// A manual-reset event stays posted through a wait; an auto-reset one is
// taken by the wait.
int WaitEvent(int id, ULONG argc, const RXSTRING argv[]) {
  if (Private* p = PrivateOf(id))
    return TakePrivate(p, p->type != MANUAL_EVENT, argc, argv);
  if (semctl(id, TYPE, GETVAL) == MANUAL_EVENT) {
    sembuf look[] = {{STATE, -1, 0}, {STATE, 1, 0}};
    return Obtain(id, look, argc, argv);
  }
  sembuf take[] = {{STATE, -1, 0}};
  return Obtain(id, take, argc, argv);
}

int SetEvent(int id, int value) {
  if (Private* p = PrivateOf(id)) {
    p->state = value;
    return 0;
  }
  SemArgument set;
  set.val = value;
  semctl(id, STATE, SETVAL, set);
  return 0;
}

// Posted until reset (manual) or until one wait takes it (auto).
int PostEvent(int id, ULONG, const RXSTRING[]) {
  return SetEvent(id, 1);
}

int ResetEvent(int id, ULONG, const RXSTRING[]) {
  return SetEvent(id, 0);
}

// Lets the processes now waiting go (all of them for a manual-reset event,
// one for an auto-reset one) and leaves the event reset.
int PulseEvent(int id, ULONG, const RXSTRING[]) {
  if (PrivateOf(id) != nullptr)  // nobody else can be waiting
    return SetEvent(id, 0);
  int waiting = semctl(id, STATE, GETNCNT);
  if (waiting <= 0)
    return SetEvent(id, 0);
  if (semctl(id, TYPE, GETVAL) != MANUAL_EVENT) {
    SemOp(id, STATE, 1, 0);
    return 0;
  }
  // Each waiter looks at the state and leaves it posted: post until they
  // have all gone (bounded, in case one is stopped), then reset.
  SetEvent(id, 1);
  for (int tries = 0; tries < 1000 && semctl(id, STATE, GETNCNT) > 0; ++tries)
    usleep(1000);
  return SetEvent(id, 0);
}

const UtilFunction SEMAPHORE_FUNCTIONS[] = {
    {"SYSCREATEEVENTSEM", SysCreateEventSem},
    {"SYSOPENEVENTSEM", OpenSemaphore},
    {"SYSCLOSEEVENTSEM", WithHandle<1, Close>},
    {"SYSPOSTEVENTSEM", WithHandle<1, PostEvent>},
    {"SYSPULSEEVENTSEM", WithHandle<1, PulseEvent>},
    {"SYSRESETEVENTSEM", WithHandle<1, ResetEvent>},
    {"SYSWAITEVENTSEM", WithHandle<2, WaitEvent>},
    {"SYSCREATEMUTEXSEM", SysCreateMutexSem},
    {"SYSOPENMUTEXSEM", OpenSemaphore},
    {"SYSCLOSEMUTEXSEM", WithHandle<1, Close>},
    {"SYSREQUESTMUTEXSEM", WithHandle<2, RequestMutex>},
    {"SYSRELEASEMUTEXSEM", WithHandle<1, ReleaseMutex>},
};

}  // namespace

std::span<const UtilFunction> SemaphoreFunctions() {
  return SEMAPHORE_FUNCTIONS;
}
