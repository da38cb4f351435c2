# File input/output through dos handles: ReadStr, Inp, Out, FileLength,
# and the setters of the standard handles.
	.include "rt.i"
	.include "io.i"

# ReadStr(fh, dest) -> 0 for a line (its line feed dropped), -1 at the end
# of the file (what was read stays in dest, so a last line without a line
# feed is not lost), 1 when dest filled up before a line feed (the rest of
# the line stays in the file), as on the 68k.
	FUNC	P_READSTR
	FRAME	48
	stmw	r29,36(r1)
	mr	r31,r4
	mr	r30,r3
	li	r29,0
.LRS_loop:
	lhz	r0,-4(r31)
	cmplw	r29,r0
	bge	.LRS_full
	mr	r4,r30
	addi	r5,r1,8
	li	r6,1
	DOS_CALL LVORead, IDosRead
	cmpwi	r3,1
	blt	.LRS_eof
	lbz	r0,8(r1)
	cmpwi	r0,10
	beq	.LRS_line
	stbx	r0,r31,r29
	addi	r29,r29,1
	b	.LRS_loop
.LRS_line:
	li	r3,0
	b	.LRS_end
.LRS_full:
	li	r3,1
	b	.LRS_end
.LRS_eof:
	li	r3,-1
.LRS_end:
	li	r0,0
	stbx	r0,r31,r29
	sth	r29,-2(r31)
	lmw	r29,36(r1)
	UNFRAME	48
	blr

# Inp(fh) -> the next byte, -1 at the end of the file, -2 after an error.
	FUNC	P_INP
	FRAME	32
	mr	r4,r3
	addi	r5,r1,8
	li	r6,1
	DOS_CALL LVORead, IDosRead
	cmpwi	r3,1
	beq	.LI_byte
	li	r0,-1
	cmpwi	r3,0
	beq	.LI_end
	li	r0,-2
.LI_end:
	mr	r3,r0
	b	.LI_out
.LI_byte:
	lbz	r3,8(r1)
.LI_out:
	UNFRAME	32
	blr

# Out(fh, c) -> dos Write's result for the one byte c.
	FUNC	P_OUT
	FRAME	32
	stb	r4,8(r1)
	mr	r4,r3
	addi	r5,r1,8
	li	r6,1
	DOS_CALL LVOWrite, IDosWrite
	UNFRAME	32
	blr

# FileLength(name) -> the size of the file, or -1 when it cannot be locked
# or examined. The FileInfoBlock lies in the frame at 16.
	FUNC	P_FILELENGTH
	FRAME	320
	stw	r31,316(r1)
	stw	r30,312(r1)
	mr	r4,r3
	li	r5,ACCESS_READ
	DOS_CALL LVOLock, IDosLock
	cmpwi	r3,0
	beq	.LFL_none
	mr	r31,r3
	mr	r4,r31
	addi	r5,r1,16
	DOS_CALL LVOExamine, IDosExamine
	mr	r30,r3
	mr	r4,r31
	DOS_CALL LVOUnLock, IDosUnLock
	cmpwi	r30,0
	beq	.LFL_none
	lwz	r3,16+124(r1)
	b	.LFL_out
.LFL_none:
	li	r3,-1
.LFL_out:
	lwz	r30,312(r1)
	lwz	r31,316(r1)
	UNFRAME	320
	blr

# SetStdIn(fh) / SetStdOut(fh) -> the previous handle; fh is stored, NIL
# too.
	FUNC	P_SETSTDIN
	lwz	r4,rtStdIn(r13)
	stw	r3,rtStdIn(r13)
	mr	r3,r4
	blr

	FUNC	P_SETSTDOUT
	lwz	r4,rtStdOut(r13)
	stw	r3,rtStdOut(r13)
	mr	r3,r4
	blr
