#pragma once
// Hand-offs between threads that ThreadSanitizer cannot see.
//
// Qt orders a posted event before its delivery with its own locks, inside libraries built without
// ThreadSanitizer, so the tool takes every value a worker posts and the main thread reads for a
// race. In a ThreadSanitizer build the message layer marks each post (HandOff) and every event
// the main thread takes from its queue (TakeOver); in any other build both are empty.
#if defined(__SANITIZE_THREAD__)
#define KORVEL_THREAD_SANITIZER 1
#endif

// What this thread wrote so far happens before whatever a thread does after its TakeOver.
void HandOff();
// Everything handed off before now happens before what this thread does next.
void TakeOver();
