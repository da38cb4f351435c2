# Memory: FastNew and its free lists, the tracked blocks of New, NewR and
# NewM, and their release functions.
	.include "rt.i"

# FastNew(size) -> cleared memory. Sizes up to 256 are rounded up to a
# multiple of 4 and served from the free list of that class (whose blocks
# FastDispose already cleared but for the link) or carved from the current
# 4096-byte chunk; larger ones are tracked blocks. A size of 0 or no memory
# raises "MEM".
	FUNC	P_FASTNEW
	cmpwi	r3,256
	bgt	.LFN_big
	addi	r3,r3,3
	rlwinm.	r3,r3,0,0,29
	beq	.LFN_mem
	addi	r4,r13,rtFastLists
	lwzx	r5,r4,r3
	cmpwi	r5,0
	beq	.LFN_carve
	lwz	r6,0(r5)
	stwx	r6,r4,r3
	li	r0,0
	stw	r0,0(r5)
	mr	r3,r5
	blr
.LFN_carve:
	lwz	r5,rtFastBytesLeft(r13)
	cmpw	r5,r3
	blt	.LFN_chunk
	subf	r5,r3,r5
	stw	r5,rtFastBytesLeft(r13)
	lwz	r5,rtFastChunkPtr(r13)
	add	r6,r5,r3
	stw	r6,rtFastChunkPtr(r13)
	mr	r3,r5
	blr
.LFN_chunk:
	ENTER
	stw	r3,12(r1)
	li	r3,4096
	MEMATTR	r4
	TRACKED_ALLOC
	cmpwi	r3,0
	beq	.LFN_mem
	lwz	r5,12(r1)
	add	r6,r3,r5
	stw	r6,rtFastChunkPtr(r13)
	subfic	r6,r5,4096
	stw	r6,rtFastBytesLeft(r13)
	LEAVE
	blr
.LFN_big:
	MEMATTR	r4
	TRACKED_ALLOC
	cmpwi	r3,0
	beq	.LFN_mem
	blr
.LFN_mem:
	MEMID	r3
	RAISE_R3

# FastDispose(address, size): gives FastNew memory back (NIL: nothing).
	FUNC	P_FASTDISPOSE
	FAST_DISPOSE_RETURN

# FastDisposeList(list): gives back a LIST that FastNew made, header
# included, by the size it was allocated with (its maximum length), so a
# shortened list still reaches its own class and a large one reaches exec.
	FUNC	P_FASTDISPOSELIST
	cmpwi	r3,0
	beqlr
	lhz	r4,-4(r3)
	addi	r4,r4,1
	slwi	r4,r4,2
	addi	r3,r3,-4
	FAST_DISPOSE_RETURN

# New(size) -> a cleared tracked block, or NIL.
	FUNC	P_NEW
	MEMATTR	r4
	TRACKED_ALLOC
	blr

# NewR(size) -> a cleared tracked block; raises "MEM" instead of NIL.
	FUNC	P_NEWR
	MEMATTR	r4
	TRACKED_ALLOC
	cmpwi	r3,0
	bnelr
	MEMID	r3
	RAISE_R3

# NewM(size, attributes) -> a tracked block with the caller's exec
# attributes, or NIL.
	FUNC	P_NEWM
	TRACKED_ALLOC
	blr

# Dispose(address): frees a tracked block now (NIL or unknown: nothing).
	FUNC	P_DISPOSE
	cmpwi	r3,0
	beqlr
	addi	r3,r3,-8
	FREE_TRACKED_RETURN
