| Program control: CleanUp, FreeStack, CtrlC and KickVersion.
	.include "rt.i"

| CleanUp(code): ends the program with that return code.
	FUNC	P_CLEANUP
	move.l	4(sp),rtReturnCode(a4)
	movea.l	rtExitPoint(a4),a0
	jmp	(a0)

| FreeStack() -> free stack bytes above the bottom, less a reserve.
	FUNC	P_FREESTACK
	move.l	sp,d0
	sub.l	rtStackBottom(a4),d0
	sub.l	#STACK_RESERVE,d0
	rts

| CtrlC() -> TRUE when the break signal arrived; the test clears it.
	FUNC	P_CTRLC
	moveq	#0,d0
	moveq	#0,d1
	movea.l	4.w,a6
	jsr	_LVOSetSignal(a6)
	btst	#12,d0
	beq	.LCC_no
	moveq	#0,d0
	move.l	#SIGBREAKF_CTRL_C,d1
	movea.l	4.w,a6
	jsr	_LVOSetSignal(a6)
	moveq	#-1,d0
	rts
.LCC_no:
	moveq	#0,d0
	rts

| KickVersion(v) -> TRUE when exec's version is at least v.
	FUNC	P_KICKVERSION
	movea.l	4.w,a0
	moveq	#0,d1
	move.w	0x14(a0),d1
	moveq	#0,d0
	cmp.l	4(sp),d1
	blt	.LKV_old
	moveq	#-1,d0
.LKV_old:
	rts
