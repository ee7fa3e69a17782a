// The self-contained launcher's guard of Regina's table of open streams: it
// is linked with ld --wrap=__regina_CloseOpenFiles, so that RexxStart's
// clearing of the table at the script's end comes here first.
//
// Regina 3.6 clears the table by walking its newest-first list and, from
// each entry, the chain of its hash bucket, freeing every entry it passes.
// Two streams open at the end whose names share a bucket ("file1.txt" and
// "file18.txt", say) make it free one twice and pass a freed entry's FILE
// to fclose: a crash after the script has ended well. The regina command
// never clears the table, it exits; the launcher exits too as soon as
// RexxStart returns, so the clearing is left out here. What Regina does
// when it keeps the table (mode 0: write out what its streams hold, close
// the streams of commands) still runs, and exit() flushes and closes the
// rest.

extern "C" {

struct tsd_t;  // Regina's, used through its pointer only

void __real___regina_CloseOpenFiles(const tsd_t* tsd, int purge);

void __wrap___regina_CloseOpenFiles(const tsd_t* tsd, int /*purge*/) {
  __real___regina_CloseOpenFiles(tsd, 0);
}

}  // extern "C"
