# Program control: CleanUp, FreeStack, CtrlC, KickVersion, SetChunkSize.
	.include "rt.i"

	FUNC	P_CLEANUP		# CleanUp(code): ends the program
	stw	r3,rtReturnCode(r13)
	lwz	r0,rtExitPoint(r13)
	mtctr	r0
	bctr

	FUNC	P_FREESTACK		# free stack bytes less a reserve
	lwz	r4,rtStackBottom(r13)
	subf	r3,r4,r1
	addi	r3,r3,-STACK_RESERVE
	blr

# CtrlC() -> TRUE when the break signal is set. The signal stays set, so
# the next test reports it again.
	FUNC	P_CTRLC
	ENTER
	li	r3,0
	li	r4,0
	SETSIGNAL
	rlwinm	r3,r3,20,31,31
	neg	r3,r3
	LEAVE
	blr

# KickVersion(v) -> TRUE when exec's version is at least v. AmigaOS4 reads
# the exec base as MorphOS does.
	FUNC	P_KICKVERSION
	lwz	r4,rtExecBase(r13)
	lhz	r4,0x14(r4)
	cmpw	r4,r3
	li	r3,-1
	bgelr
	li	r3,0
	blr

	FUNC	P_SETCHUNKSIZE		# kept only while no size was set yet
	lwz	r4,rtChunkSize(r13)
	cmpwi	r4,0
	bnelr
	stw	r3,rtChunkSize(r13)
	blr
