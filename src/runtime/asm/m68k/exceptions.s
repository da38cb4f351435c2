| Exceptions: Raise, Throw and ReThrow leave to the innermost handler.
	.include "rt.i"

| Raise(id): never returns.
	FUNC	P_RAISE
	move.l	4(sp),d0
	RAISE_D0

| Throw(id, information): as Raise, and keeps the information.
	FUNC	P_THROW
	move.l	4(sp),rtExceptionInfo(a4)
	move.l	8(sp),d0
	RAISE_D0

| ReThrow(): raises the current exception again; returns when there is none.
	FUNC	P_RETHROW
	move.l	rtException(a4),d0
	bne	.LRT_raise
	rts
.LRT_raise:
	RAISE_D0
