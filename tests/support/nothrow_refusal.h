// Refusing nothrow allocations on demand, for the programs that prove a
// library survives running out of memory.  The engine and the palette
// subsystem take their memory with nothrow new (the engine's zeroed lookup
// block from calloc, which tova32/testing.h lets a test route through
// nothrow new as well); a test program that
// compiles nothrow_refusal.cc replaces the global allocation functions, so
// that the nth nothrow allocation (or it and every one after it) answers
// null, while the throwing forms, which the test framework uses, never fail.
// The replacement holds for everything linked into the program, hence a
// program of its own for each such test.
#ifndef TESTS_SUPPORT_NOTHROW_REFUSAL_H
#define TESTS_SUPPORT_NOTHROW_REFUSAL_H

namespace nothrow_refusal {

// Nothrow allocations made so far by the program, counting refused ones.
long Calls();

// Refuses the allocation that Calls() will count as number `call` (the
// next one is Calls() itself); with `and_after`, every later one too.
void Refuse(long call, bool and_after = false);

// Refuses nothing from now on.
void RefuseNone();

}  // namespace nothrow_refusal

#endif  // TESTS_SUPPORT_NOTHROW_REFUSAL_H
