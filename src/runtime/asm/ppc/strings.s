# Strings: heap E-strings and their links, copying, comparing, searching
# and case changes. An E-string is {u16 maximum, u16 length} in front of
# its characters, always ended by a NUL; a heap string also carries {block
# size, next} in front of that. Length arguments have their top bit
# cleared, so ALL (-1) is 0x7FFFFFFF.
	.include "rt.i"
	.include "io.i"

# String(max, pool) -> a new empty heap string, or NIL. Pool 0 is the
# task's pool. A maximum whose block would not fit the 16-bit fields is
# refused rather than given a block that its header overstates.
	FUNC	P_STRING
	cmplwi	r3,65515
	bgt	.LS_nil
	cmpwi	r4,0
	bne	.LS_pool
	lwz	r4,rtTaskPool(r13)
.LS_pool:
	FRAME	32
	stw	r3,8(r1)
	addi	r5,r3,20
	rlwinm	r5,r5,0,16,28
	stw	r5,12(r1)
	mr	r3,r4
	mr	r4,r5
	ALLOC_POOLED
	cmpwi	r3,0
	beq	.LS_out
	lwz	r4,12(r1)
	stw	r4,0(r3)
	li	r0,0
	stw	r0,4(r3)
	lwz	r4,8(r1)
	slwi	r4,r4,16
	stw	r4,8(r3)
	stb	r0,12(r3)
	addi	r3,r3,12
.LS_out:
	UNFRAME	32
	blr
.LS_nil:
	li	r3,0
	blr

# DisposeLink(s, pool): frees s and every string or list linked after it.
	FUNC	P_DISPOSELINK
	cmpwi	r4,0
	bne	.LDL_pool
	lwz	r4,rtTaskPool(r13)
.LDL_pool:
	FRAME	32
	stw	r31,28(r1)
	stw	r30,24(r1)
	mr	r31,r3
	mr	r30,r4
.LDL_next:
	cmpwi	r31,0
	beq	.LDL_out
	addi	r5,r31,-12
	lwz	r31,-8(r31)
	lwz	r6,0(r5)
	mr	r4,r30
	FREE_POOLED
	b	.LDL_next
.LDL_out:
	lwz	r30,24(r1)
	lwz	r31,28(r1)
	UNFRAME	32
	blr

# StrCopy(dest, src, len) -> dest.
	FUNC	P_STRCOPY
	LENGTH_ARG r5
	MIN_MAX	r5, r3
	COPY_ESTR
	blr

# StrAdd(dest, src, len) -> dest: appends at most the room that is left.
	FUNC	P_STRADD
	LENGTH_ARG r5
	lhz	r7,-4(r3)
	lhz	r8,-2(r3)
	subf.	r7,r8,r7
	bge	.LSA_room
	li	r7,0
.LSA_room:
	cmplw	r5,r7
	ble	.LSA_n
	mr	r5,r7
.LSA_n:
	mr	r9,r3
	add	r3,r3,r8
	COPY_ESTR 0
	add	r6,r6,r8
	sth	r6,-2(r9)
	mr	r3,r9
	blr

# StrCmp(a, b, len) -> TRUE when the first len characters are equal.
	FUNC	P_STRCMP
	LENGTH_ARG r5
	li	r6,0
.LSC_loop:
	cmplw	r6,r5
	beq	.LSC_true
	lbzx	r7,r3,r6
	lbzx	r8,r4,r6
	cmpw	r7,r8
	bne	.LSC_false
	cmpwi	r7,0
	beq	.LSC_true
	addi	r6,r6,1
	b	.LSC_loop
.LSC_true:
	li	r3,-1
	blr
.LSC_false:
	li	r3,0
	blr

# OstrCmp(a, b, len) -> 1 when a sorts first, -1 when b does, else 0;
# bytes compare as unsigned values.
	FUNC	P_OSTRCMP
	LENGTH_ARG r5
	li	r6,0
.LOC_loop:
	cmplw	r6,r5
	beq	.LOC_same
	lbzx	r7,r3,r6
	lbzx	r8,r4,r6
	cmplw	r7,r8
	blt	.LOC_less
	bgt	.LOC_more
	cmpwi	r7,0
	beq	.LOC_same
	addi	r6,r6,1
	b	.LOC_loop
.LOC_same:
	li	r3,0
	blr
.LOC_less:
	li	r3,1
	blr
.LOC_more:
	li	r3,-1
	blr

# StrLen(s) -> characters up to the NUL.
	FUNC	P_STRLEN
	mr	r4,r3
.LSL_loop:
	lbz	r0,0(r4)
	cmpwi	r0,0
	beq	.LSL_out
	addi	r4,r4,1
	b	.LSL_loop
.LSL_out:
	subf	r3,r3,r4
	blr

# TrimStr(s) -> the first character above blank (or the NUL).
	FUNC	P_TRIMSTR
.LTS_loop:
	lbz	r0,0(r3)
	cmpwi	r0,0
	beqlr
	cmplwi	r0,32
	bgtlr
	addi	r3,r3,1
	b	.LTS_loop

# AstrCopy(dest, src, size) -> dest: a NUL-ended copy into size bytes.
	FUNC	P_ASTRCOPY
	cmpwi	r5,0
	beqlr
	addi	r5,r5,-1
	li	r6,0
.LAC_loop:
	cmplw	r6,r5
	beq	.LAC_term
	lbzx	r0,r4,r6
	stbx	r0,r3,r6
	cmpwi	r0,0
	beqlr
	addi	r6,r6,1
	b	.LAC_loop
.LAC_term:
	li	r0,0
	stbx	r0,r3,r6
	blr

# InStr(s, sub, start) -> the index of the first sub in s from start, or
# -1. An empty sub is never found; a start beyond the end finds nothing and
# reads nothing past the NUL.
	FUNC	P_INSTR
	lbz	r0,0(r4)
	cmpwi	r0,0
	beq	.LIS_none
	mr	r6,r3
.LIS_len:
	lbz	r0,0(r6)
	cmpwi	r0,0
	beq	.LIS_lenend
	addi	r6,r6,1
	b	.LIS_len
.LIS_lenend:
	subf	r6,r3,r6
	cmplw	r5,r6
	bgt	.LIS_none
	add	r6,r3,r5
.LIS_pos:
	lbz	r0,0(r6)
	cmpwi	r0,0
	beq	.LIS_none
	li	r7,0
.LIS_cmp:
	lbzx	r8,r4,r7
	cmpwi	r8,0
	beq	.LIS_found
	lbzx	r9,r6,r7
	cmpw	r8,r9
	bne	.LIS_next
	addi	r7,r7,1
	b	.LIS_cmp
.LIS_next:
	addi	r6,r6,1
	b	.LIS_pos
.LIS_found:
	subf	r3,r3,r6
	blr
.LIS_none:
	li	r3,-1
	blr

	FUNC	P_UPPERSTR		# UpperStr(s) -> s, a..z made A..Z
	mr	r4,r3
.LUS_loop:
	lbz	r0,0(r4)
	cmpwi	r0,0
	beqlr
	addic	r5,r0,-97
	cmplwi	r5,25
	bgt	.LUS_next
	addic	r0,r0,-32
	stb	r0,0(r4)
.LUS_next:
	addi	r4,r4,1
	b	.LUS_loop

	FUNC	P_LOWERSTR		# LowerStr(s) -> s, A..Z made a..z
	mr	r4,r3
.LLS_loop:
	lbz	r0,0(r4)
	cmpwi	r0,0
	beqlr
	addic	r5,r0,-65
	cmplwi	r5,25
	bgt	.LLS_next
	addic	r0,r0,32
	stb	r0,0(r4)
.LLS_next:
	addi	r4,r4,1
	b	.LLS_loop

# MidStr(dest, src, pos, len) -> dest: StrCopy from src + pos; a pos
# beyond the end of src copies nothing.
	FUNC	P_MIDSTR
	mr	r7,r4
.LMS_len:
	lbz	r0,0(r7)
	cmpwi	r0,0
	beq	.LMS_lenend
	addi	r7,r7,1
	b	.LMS_len
.LMS_lenend:
	subf	r7,r4,r7
	cmplw	r5,r7
	ble	.LMS_pos
	mr	r5,r7
.LMS_pos:
	add	r4,r4,r5
	mr	r5,r6
	LENGTH_ARG r5
	MIN_MAX	r5, r3
	COPY_ESTR
	blr

# RightStr(dest, src, n) -> dest: the last n characters of src.
	FUNC	P_RIGHTSTR
	lhz	r6,-2(r4)
	subf.	r6,r5,r6
	bge	.LRS_from
	li	r6,0
.LRS_from:
	lhz	r7,-2(r4)
	cmplw	r6,r7
	ble	.LRS_start
	mr	r6,r7
.LRS_start:
	add	r4,r4,r6
	lhz	r5,-4(r3)
	COPY_ESTR
	blr

# Forward(s, n) -> the string n links further, or NIL.
	FUNC	P_FORWARD
.LFW_loop:
	cmpwi	r3,0
	beqlr
	cmpwi	r4,0
	beqlr
	lwz	r3,-8(r3)
	addi	r4,r4,-1
	b	.LFW_loop
