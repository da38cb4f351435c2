# Lists: heap lists, copying, appending and comparing, and the four
# functions that apply a quoted expression to every element. A LIST is
# {u16 maximum, u16 length} in front of its longwords; a heap list carries
# the heap string's {block size, next} in front of that.
	.include "rt.i"
	.include "io.i"

# List(max, pool) -> a new empty heap list, or NIL. A maximum beyond the
# 16-bit field is refused.
	FUNC	P_LIST
	cmplwi	r3,65535
	bgt	.LL_nil
	cmpwi	r4,0
	bne	.LL_pool
	lwz	r4,rtTaskPool(r13)
.LL_pool:
	FRAME	32
	stw	r3,8(r1)
	slwi	r5,r3,2
	addi	r5,r5,12
	stw	r5,12(r1)
	mr	r3,r4
	mr	r4,r5
	ALLOC_POOLED
	cmpwi	r3,0
	beq	.LL_out
	lwz	r4,12(r1)
	stw	r4,0(r3)
	li	r0,0
	stw	r0,4(r3)
	lwz	r4,8(r1)
	slwi	r4,r4,16
	stw	r4,8(r3)
	addi	r3,r3,12
.LL_out:
	UNFRAME	32
	blr
.LL_nil:
	li	r3,0
	blr

# LIST_COUNT n, list: ALL (-1) in n becomes the length of list.
	.macro	LIST_COUNT n, list
	cmpwi	\n,-1
	bne	.Lgiven\@
	lhz	\n,-2(\list)
.Lgiven\@:
	.endm

# ListCopy(dest, src, n) -> dest: its length becomes the count copied, so
# copying an empty list empties it.
	FUNC	P_LISTCOPY
	LIST_COUNT r5, r4
	MIN_MAX	r5, r3
	sth	r5,-2(r3)
	li	r6,0
	slwi	r5,r5,2
.LLC_loop:
	cmplw	r6,r5
	beqlr
	lwzx	r0,r4,r6
	stwx	r0,r3,r6
	addi	r6,r6,4
	b	.LLC_loop

# ListAdd(dest, src, n) -> dest, with at most the room that is left added.
	FUNC	P_LISTADD
	LIST_COUNT r5, r4
	lhz	r7,-4(r3)
	lhz	r8,-2(r3)
	subf.	r7,r8,r7
	bge	.LLA_room
	li	r7,0
.LLA_room:
	cmplw	r5,r7
	ble	.LLA_n
	mr	r5,r7
.LLA_n:
	add	r0,r8,r5
	sth	r0,-2(r3)
	slwi	r8,r8,2
	add	r8,r3,r8
	li	r6,0
	slwi	r5,r5,2
.LLA_loop:
	cmplw	r6,r5
	beqlr
	lwzx	r0,r4,r6
	stwx	r0,r8,r6
	addi	r6,r6,4
	b	.LLA_loop

# ListCmp(a, b, n) -> TRUE when a has exactly n elements and they equal the
# first n of b; a b shorter than n is not read beyond its length.
	FUNC	P_LISTCMP
	LIST_COUNT r5, r4
	lhz	r0,-2(r3)
	cmplw	r0,r5
	bne	.LLM_false
	lhz	r0,-2(r4)
	cmplw	r5,r0
	bgt	.LLM_false
	slwi	r5,r5,2
	li	r6,0
.LLM_loop:
	cmplw	r6,r5
	beq	.LLM_true
	lwzx	r7,r3,r6
	lwzx	r8,r4,r6
	cmpw	r7,r8
	bne	.LLM_false
	addi	r6,r6,4
	b	.LLM_loop
.LLM_true:
	li	r3,-1
	blr
.LLM_false:
	li	r3,0
	blr

# The iterators. A quoted expression is code of the procedure that wrote
# it, without a frame of its own: it reads that procedure's locals from r1
# and its register variables in r20-r31. So it is called with the caller's
# r1 and the caller's r14-r31, and whatever it calls builds frames right
# below that r1, where nothing of ours may live. The loop state is kept in
# r14-r19 (never register variables) and the caller's values of those,
# with the return address, in a tracked 48-byte block: {r14..r19, LR,
# spare words from 28}. A raise out of the expression leaves the block on
# the memory list, which the program's end frees.
#
# ITER_BEGIN: r14 = argument 1, r15 = argument 2, r16 = argument 3,
# r17 = argument 4, r19 = the block; r1 is the caller's again.
	.macro	ITER_BEGIN
	FRAME	48
	stw	r3,16(r1)
	stw	r4,20(r1)
	stw	r5,24(r1)
	stw	r6,28(r1)
	li	r3,48
	MEMATTR	r4
	TRACKED_ALLOC
	cmpwi	r3,0
	bne	.Lgot\@
	MEMID	r3
	RAISE_R3
.Lgot\@:
	stw	r14,0(r3)
	stw	r15,4(r3)
	stw	r16,8(r3)
	stw	r17,12(r3)
	stw	r18,16(r3)
	stw	r19,20(r3)
	lwz	r0,52(r1)
	stw	r0,24(r3)
	mr	r19,r3
	lwz	r14,16(r1)
	lwz	r15,20(r1)
	lwz	r16,24(r1)
	lwz	r17,28(r1)
	addi	r1,r1,48
	.endm

# ITER_END: returns r18, the caller's registers back, the block freed.
	.macro	ITER_END
	FRAME	32
	stw	r18,8(r1)
	lwz	r0,24(r19)
	stw	r0,36(r1)
	mr	r3,r19
	lwz	r14,0(r3)
	lwz	r15,4(r3)
	lwz	r16,8(r3)
	lwz	r17,12(r3)
	lwz	r18,16(r3)
	lwz	r19,20(r3)
	addi	r3,r3,-8
	addi	r4,r13,rtMemList
.Lscan\@:
	lwz	r5,0(r4)
	cmpwi	r5,0
	beq	.Lgone\@
	cmpw	r5,r3
	beq	.Lfound\@
	mr	r4,r5
	b	.Lscan\@
.Lfound\@:
	lwz	r5,0(r3)
	stw	r5,0(r4)
	lwz	r4,4(r3)
	FREEMEM
.Lgone\@:
	lwz	r3,8(r1)
	UNFRAME	32
	blr
	.endm

# ForAll(var, l, expr) -> TRUE exactly when the expression was non-zero for
# every element (all are visited); TRUE for an empty list.
	FUNC	P_FORALL
	ITER_BEGIN
	lhz	r17,-2(r15)
	li	r18,-1
.LFA_loop:
	cmpwi	r17,0
	beq	.LFA_done
	lwz	r0,0(r15)
	stw	r0,0(r14)
	addi	r15,r15,4
	addi	r17,r17,-1
	mtctr	r16
	bctrl
	cmpwi	r3,0
	bne	.LFA_loop
	li	r18,0
	b	.LFA_loop
.LFA_done:
	ITER_END

# Exists(var, l, expr) -> the first non-zero value of the expression (the
# elements after it are not visited), or FALSE.
	FUNC	P_EXISTS
	ITER_BEGIN
	lhz	r17,-2(r15)
	li	r18,0
.LEX_loop:
	cmpwi	r17,0
	beq	.LEX_done
	lwz	r0,0(r15)
	stw	r0,0(r14)
	addi	r15,r15,4
	addi	r17,r17,-1
	mtctr	r16
	bctrl
	cmpwi	r3,0
	beq	.LEX_loop
	mr	r18,r3
.LEX_done:
	ITER_END

# MapList(var, l, dest, expr) -> dest, holding the expression's value for
# every element; a dest too small for l is left alone.
	FUNC	P_MAPLIST
	ITER_BEGIN
	lhz	r0,-2(r15)
	lhz	r3,-4(r16)
	cmplw	r0,r3
	bgt	.LML_done
	sth	r0,-2(r16)
	stw	r0,28(r19)
	li	r18,0
.LML_loop:
	lwz	r0,28(r19)
	cmpwi	r0,0
	beq	.LML_done
	addic	r0,r0,-1
	stw	r0,28(r19)
	lwzx	r0,r15,r18
	stw	r0,0(r14)
	mtctr	r17
	bctrl
	stwx	r3,r16,r18
	addi	r18,r18,4
	b	.LML_loop
.LML_done:
	mr	r18,r16
	ITER_END

# SelectList(var, l, dest, expr) -> the number of elements whose value was
# exactly TRUE; they are copied into dest, whose length becomes that
# number, until it is full.
	FUNC	P_SELECTLIST
	ITER_BEGIN
	lhz	r0,-2(r15)
	stw	r0,28(r19)
	li	r18,0
.LSE_loop:
	lhz	r0,-4(r16)
	cmplw	r18,r0
	bge	.LSE_done
	lwz	r0,28(r19)
	cmpwi	r0,0
	beq	.LSE_done
	addic	r0,r0,-1
	stw	r0,28(r19)
	lwz	r0,0(r15)
	stw	r0,0(r14)
	addi	r15,r15,4
	mtctr	r17
	bctrl
	cmpwi	r3,-1
	bne	.LSE_loop
	lwz	r0,-4(r15)
	slwi	r3,r18,2
	stwx	r0,r16,r3
	addi	r18,r18,1
	b	.LSE_loop
.LSE_done:
	sth	r18,-2(r16)
	ITER_END
