# Formatted output: WriteF, PrintF, StringF, TextF and DebugF. The
# declared arguments come in r3 onward, the address of the array of the
# variable arguments in the next register; that array is RawDoFmt's data
# stream. Text is formatted into the work buffer at rtStackBottom by a 68k
# character routine that keeps it below r1 (FORMAT_TO_BUFFER).
	.include "rt.i"
	.include "io.i"

# WriteF(format, ...) -> the characters written to the output, 0 when dos
# wrote fewer; the console window is opened first when there is no output.
	FUNC	P_WRITEF
	FRAME	48
	stw	r3,8(r1)
	stw	r4,12(r1)
	OPEN_CONSOLE
	lwz	r4,8(r1)
	lwz	r5,12(r1)
	FORMAT_TO_BUFFER
	stw	r5,16(r1)
	mr	r6,r5
	mr	r5,r4
	lwz	r4,rtStdOut(r13)
	DOS_CALL LVOWrite, IDosWrite
	lwz	r4,16(r1)
	cmpw	r3,r4
	li	r3,0
	bne	.LWF_out
	mr	r3,r4
.LWF_out:
	UNFRAME	48
	blr

# PrintF(format, ...) -> dos VFPrintf's result on the output handle; the
# console window is opened first when there is none.
	FUNC	P_PRINTF
	FRAME	48
	stw	r3,8(r1)
	stw	r4,12(r1)
	OPEN_CONSOLE
	lwz	r4,rtStdOut(r13)
	lwz	r5,8(r1)
	lwz	r6,12(r1)
	DOS_CALL LVOVFPrintf, IDosVFPrintf
	UNFRAME	48
	blr

# StringF(dest, format, ...) -> r3 dest, r4 its new length; the text is cut
# at dest's maximum.
	FUNC	P_STRINGF
	FRAME	48
	stw	r3,8(r1)
	FORMAT_TO_BUFFER
	lwz	r3,8(r1)
	MIN_MAX	r5, r3
	COPY_ESTR
	mr	r4,r6
	UNFRAME	48
	blr

# TextF(x, y, format, ...) -> the characters drawn at (x, y) in the
# standard RastPort; 0 without one.
	FUNC	P_TEXTF
	FRAME	48
	stw	r3,8(r1)
	stw	r4,12(r1)
	mr	r4,r5
	mr	r5,r6
	FORMAT_TO_BUFFER
	stw	r4,16(r1)
	stw	r5,20(r1)
	li	r3,0
	lwz	r4,rtStdRast(r13)
	cmpwi	r4,0
	beq	.LTF_out
	lwz	r5,8(r1)
	lwz	r6,12(r1)
	GFX_MOVE
	lwz	r4,rtStdRast(r13)
	lwz	r5,16(r1)
	lwz	r6,20(r1)
	GFX_TEXT
	lwz	r3,20(r1)
.LTF_out:
	UNFRAME	48
	blr

# DebugF(format, ...): the text goes to the debug output. MorphOS: RawDoFmt
# with the routine value 1 (serial output). AmigaOS4: exec's formatted
# debug output with the format and the argument array; the first four
# argument words are also copied to the parameter words of this frame,
# where a callee that takes its variable arguments from the stack finds
# them.
	FUNC	P_DEBUGF
	FRAME	48
.if OS4
	lwz	r0,0(r4)
	stw	r0,8(r1)
	lwz	r0,4(r4)
	stw	r0,12(r1)
	lwz	r0,8(r4)
	stw	r0,16(r1)
	lwz	r0,12(r4)
	stw	r0,20(r1)
	mr	r5,r4
	mr	r4,r3
	IFACE_CALL rtIExec, IExecDebugPrintF
.else
	mr	r5,r4
	mr	r4,r3
	li	r6,1
	li	r7,0
	RAWDOFMT
.endif
	UNFRAME	48
	blr

# The retired formatting entries: linking them is refused, their code only
# hands over to the old formatter.
	.macro	OLD_FORMATTER
	lwz	r0,rtOldFormatter(r13)
	mtctr	r0
	bctr
	.endm

	FUNC	P_STRINGF_OLD
	OLD_FORMATTER
	FUNC	P_WRITEF_OLD
	OLD_FORMATTER
	FUNC	P_PRINTF_OLD
	OLD_FORMATTER
	FUNC	P_TEXTF_OLD
	OLD_FORMATTER
	FUNC	P_DEBUGF_OLD
	OLD_FORMATTER
