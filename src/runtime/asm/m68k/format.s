| Formatted output: WriteF, PrintF, StringF, TextF and DebugF. The caller
| pushes the declared arguments, then a block of the variable arguments,
| then the block's size S: 4(sp) = S, the data stream from 8(sp), the last
| declared argument at 8+S(sp). Text is formatted by exec's RawDoFmt into
| the work buffer at rtStackBottom, bounded below the stack pointer.
	.include "rt.i"
	.include "io.i"

| WriteF(format, ...) -> the characters written to the output (the console
| window is opened first when there is none).
	FUNC	P_WRITEF
	OPEN_CONSOLE
	move.l	4(sp),d0
	lea	8(sp),a1
	movea.l	8(sp,d0.l),a0
	FORMAT_TO_BUFFER
	move.l	d3,-(sp)
	move.l	d0,-(sp)
	move.l	rtStdOut(a4),d1
	move.l	a0,d2
	move.l	d0,d3
	movea.l	rtDosBase(a4),a6
	jsr	_LVOWrite(a6)
	move.l	(sp)+,d0
	move.l	(sp)+,d3
	rts

| PrintF(format, ...) -> the characters of the text, written to the output
| handle with FPuts.
	FUNC	P_PRINTF
	OPEN_CONSOLE
	move.l	4(sp),d0
	lea	8(sp),a1
	movea.l	8(sp,d0.l),a0
	FORMAT_TO_BUFFER
	move.l	d0,-(sp)
	move.l	rtStdOut(a4),d1
	move.l	a0,d2
	movea.l	rtDosBase(a4),a6
	jsr	_LVOFPuts(a6)
	move.l	(sp)+,d0
	rts

| StringF(dest, format, ...) -> D0 dest, D1 its new length; the text is
| cut at dest's maximum.
	FUNC	P_STRINGF
	move.l	4(sp),d0
	lea	8(sp),a1
	movea.l	8(sp,d0.l),a0
	FORMAT_TO_BUFFER
	movea.l	a0,a1
	move.l	4(sp),d0
	movea.l	12(sp,d0.l),a0
	moveq	#0,d0
	move.w	-4(a0),d0
	COPY_ESTR
	move.l	a0,d0
	rts

| TextF(x, y, format, ...) -> the characters drawn at (x, y) in the
| standard RastPort; 0 without one.
	FUNC	P_TEXTF
	move.l	4(sp),d0
	lea	8(sp),a1
	movea.l	8(sp,d0.l),a0
	FORMAT_TO_BUFFER
	tst.l	rtStdRast(a4)
	beq.s	.LTF_none
	movem.l	d0/a0,-(sp)
	move.l	12(sp),d2
	move.l	24(sp,d2.l),d0
	move.l	20(sp,d2.l),d1
	movea.l	rtStdRast(a4),a1
	movea.l	rtGraphicsBase(a4),a6
	jsr	_LVOMove(a6)
	movea.l	rtStdRast(a4),a1
	move.l	(sp),d0
	movea.l	4(sp),a0
	movea.l	rtGraphicsBase(a4),a6
	jsr	_LVOText(a6)
	move.l	(sp)+,d0
	addq.l	#4,sp
	rts
.LTF_none:
	moveq	#0,d0
	rts

| DebugF(format, ...): the text goes to the debug output, one character at
| a time through exec's RawPutChar.
	FUNC	P_DEBUGF
	move.l	4(sp),d0
	lea	8(sp),a1
	movea.l	8(sp,d0.l),a0
	lea	.LDF_put(pc),a2
	movea.l	4.w,a6
	jsr	_LVORawDoFmt(a6)
	rts
.LDF_put:
	tst.b	d0
	beq.s	.LDF_out
	movem.l	d0-d1/a0-a1/a6,-(sp)
	movea.l	4.w,a6
	jsr	_LVORawPutChar(a6)
	movem.l	(sp)+,d0-d1/a0-a1/a6
.LDF_out:
	rts
