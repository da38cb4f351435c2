| Memory: FastNew and its free lists, the tracked blocks of New, NewR and
| NewM, and their release functions.
	.include "rt.i"

| FastNew(size) -> cleared memory. Sizes up to 256 are rounded up to a
| multiple of 4 and served from the free list of that class or carved from
| the current 4096-byte chunk; larger ones are tracked blocks. A size of 0
| gives NIL; no memory raises "MEM".
	FUNC	P_FASTNEW
	move.l	4(sp),d0
	cmp.l	#256,d0
	bgt	.LFN_big
	addq.l	#3,d0
	moveq	#-4,d1
	and.l	d1,d0
	beq	.LFN_nil
	lea	rtFastLists(a4,d0.l),a0
	move.l	(a0),d1
	beq	.LFN_carve
	movea.l	d1,a1
	move.l	(a1),(a0)
	lsr.l	#2,d0
	subq.l	#1,d0
.LFN_clear:
	clr.l	(a1)+
	dbra	d0,.LFN_clear
	move.l	d1,d0
.LFN_nil:
	rts
.LFN_carve:
	move.l	rtFastBytesLeft(a4),d1
	cmp.l	d0,d1
	blt	.LFN_chunk
	sub.l	d0,d1
	move.l	d1,rtFastBytesLeft(a4)
	move.l	rtFastChunkPtr(a4),d1
	add.l	d1,d0
	move.l	d0,rtFastChunkPtr(a4)
	move.l	d1,d0
	rts
.LFN_chunk:
	move.l	d0,-(sp)
	move.l	#4096,d0
	move.l	#MEMF_CLEAR,d1
	TRACKED_ALLOC
	move.l	(sp)+,d1
	tst.l	d0
	beq	.LFN_mem
	movea.l	d0,a0
	adda.l	d1,a0
	move.l	a0,rtFastChunkPtr(a4)
	neg.l	d1
	add.l	#4096,d1
	move.l	d1,rtFastBytesLeft(a4)
	rts
.LFN_big:
	move.l	#MEMF_CLEAR,d1
	TRACKED_ALLOC
	tst.l	d0
	beq	.LFN_mem
	rts
.LFN_mem:
	move.l	#ID_MEM,d0
	RAISE_D0

| FastDispose(address, size): gives FastNew memory back (NIL: nothing).
	FUNC	P_FASTDISPOSE
	move.l	8(sp),d0
	move.l	4(sp),d1
	FAST_DISPOSE

| FastDisposeList(list): gives back a LIST that FastNew made, header
| included. The size is the one it was allocated with (its maximum length),
| not its current length, so a shortened list still reaches its own class
| and a large one still reaches exec.
	FUNC	P_FASTDISPOSELIST
	move.l	4(sp),d0
	beq	.LFDL_out
	movea.l	d0,a0
	moveq	#0,d1
	move.w	-4(a0),d1
	addq.l	#1,d1
	lsl.l	#2,d1
	subq.l	#4,d0
	FAST_DISPOSE
.LFDL_out:
	rts

| New(size) -> a cleared tracked block, or NIL.
	FUNC	P_NEW
	move.l	4(sp),d0
	move.l	#MEMF_CLEAR,d1
	TRACKED_ALLOC
	rts

| NewR(size) -> a cleared tracked block; raises "MEM" instead of NIL.
	FUNC	P_NEWR
	move.l	4(sp),d0
	move.l	#MEMF_CLEAR,d1
	TRACKED_ALLOC
	tst.l	d0
	beq	.LNR_mem
	rts
.LNR_mem:
	move.l	#ID_MEM,d0
	RAISE_D0

| NewM(size, attributes) -> a tracked block with the caller's exec
| attributes; raises "MEM".
	FUNC	P_NEWM
	move.l	8(sp),d0
	move.l	4(sp),d1
	TRACKED_ALLOC
	tst.l	d0
	beq	.LNM_mem
	rts
.LNM_mem:
	move.l	#ID_MEM,d0
	RAISE_D0

| Dispose(address): frees a tracked block now (NIL or unknown: nothing).
	FUNC	P_DISPOSE
	move.l	4(sp),d0
	beq	.LD_out
	subq.l	#8,d0
	FREE_TRACKED
.LD_out:
	rts
