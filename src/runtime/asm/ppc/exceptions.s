# Exceptions: Raise, Throw and ReThrow leave to the innermost handler.
	.include "rt.i"

	FUNC	P_RAISE			# Raise(id)
	RAISE_R3

	FUNC	P_THROW			# Throw(id, information)
	stw	r4,rtExceptionInfo(r13)
	RAISE_R3

	FUNC	P_RETHROW		# returns when no exception is current
	lwz	r3,rtException(r13)
	cmpwi	r3,0
	beqlr
	RAISE_R3
