# The library startup of MorphOS and AmigaOS4: the resident tag by which
# the system makes a shared library of the file, and the library's standard
# vectors. Assembled twice: OS4=0/1 (MorphOS, AmigaOS4).
#
# Every opening is a library of its own: Open makes a copy of the library
# base (the jump table and the positive side) with a global data block of
# its own, which the initialisation routine (___startinfo word 1) fills; the
# entry glue of every function loads r13 from offset lbGlobals of the base
# it is called with. So no two openings share a global.
#
# rt_Init (r3 0, r4 the segment list, r5 exec's base) makes the library's
# own base: the node from the resident tag, the four standard vectors and
# the entries of ___usrlibtab (word 5) copied as they are into the jump
# table, the first at -30. It returns the base; the system adds it.
#
# Open: a new base and data block; the initialisation routine; dos (on
# AmigaOS4 with its interface), mathieeedoubtrans, standard input and
# output of the opener, the pool, as rtStackBottom the lowest address of
# the opener's task's stack (FindTask(NULL)), on which the functions run;
# then `main` (word 3) when the library has one: a result other than 0
# refuses the opening. An exception that no
# handler takes during the opening refuses it too.
# Close: the library's "close" procedure (word 6) when it has one, then
# everything the opening took is given back.
# Expunge: frees the library's own base when no opening is left and
# returns the segment list.
# The fourth vector runs the library's "query" procedure (word 7) and
# returns its result, 0 without one.
#
# MorphOS calls the standard vectors as 68k functions: each is a JMP to a
# gate {TRAP_LIB, function}, and the function reads A6 (the base) and D0
# from the register image at r2. AmigaOS4 calls them as PowerPC functions
# with the base in r3 (and D0's value in r4), each entry 0x4afc followed by
# the function's address, as the library's own SysV entries are.
#
# The conventions relied on are listed in conventions.txt.

	.include "startup.i"
	.include "multilibrary.i"
	.include "calls.i"

# The frame of every vector on the caller's stack.
	.set	fBase, 84		# the base the vector works on
	.set	fMaster, 88		# the library's own base
	.set	fResume, 92		# where the exit point continues
	.set	fResult, 96
	.set	FRAME, 112

# r31 the frame, r30 exec's base, r29 IExec (AmigaOS4), r28 ___startinfo,
# r27 .Lbase, r26 the base, r25 the library's own base.

# A dos call with the base or interface from the library base.
	.macro	DOSCALL lvo, method
	DOSCALLFROM \lvo, \method, r26, lbDos, lbIDos
	.endm

# ENTER: the frame; r3 the base. Takes r27 and r28.
	.macro	ENTER
	stwu	r1,-FRAME(r1)
	mflr	r0
	stw	r0,FRAME+4(r1)
	stmw	r13,8(r1)
	mr	r31,r1
	stw	r3,fBase(r31)
	bl	.Lgetbase
	.endm

# RELOAD: everything again from the frame, after code of the library ran.
	.macro	RELOAD
	mr	r31,r1
	bl	.Lgetbase
	lwz	r26,fBase(r31)
	lwz	r25,fMaster(r31)
	lwz	r30,lbExec(r25)
	lwz	r29,lbIExec(r25)
	lwz	r13,lbGlobals(r26)
	.endm

# LEAVE: back to the caller with r3.
	.macro	LEAVE
	mr	r1,r31
	lwz	r0,FRAME+4(r1)
	mtlr	r0
	lmw	r13,8(r1)
	addi	r1,r1,FRAME
	blr
	.endm

# CALLWORD n: calls the code that word n of ___startinfo names.
	.macro	CALLWORD n
	lwz	r0,\n*4(r28)
	add	r0,r0,r28
	mtctr	r0
	bctrl
	.endm

	.text
	.globl	___startup
	.globl	___startinfo
	.globl	___libtag
	.p2align 2
# Run as a program, a library does nothing.
___startup:
	li	r3,RETURN_FAIL
	blr

# r27 = .Lbase, r28 = ___startinfo.
.Lgetbase:
	mflr	r0
	bl	.Lbase
.Lbase:
	mflr	r27
	mtlr	r0
	addi	r28,r27,___startinfo-.Lbase
	blr

# The resident tag lies at 2 modulo 4, so that its address fields are
# longwords.
	.p2align 2
	.short	0
___libtag:
.Ltag:
	.short	RTC_MATCHWORD
	.long	___libtag
	.long	___libtag+rtSize
	.byte	RTF_LIBRARY, 0, NT_LIBRARY, 0
	.long	0, 0
	.long	.Linit
	.short	0
	.long	0
	.short	0

# The standard vectors, in jump-table order.
	.p2align 2
.Lvectors:
.if OS4
	.long	.Lopen, .Lclose, .Lexpunge, .Lquery
.else
	.long	.Lgateopen, .Lgateclose, .Lgateexpunge, .Lgatequery
.Lgateopen:
	.long	TRAP_LIB, .Lopen68k
.Lgateclose:
	.long	TRAP_LIB, .Lclose68k
.Lgateexpunge:
	.long	TRAP_LIB, .Lexpunge68k
.Lgatequery:
	.long	TRAP_LIB, .Lquery68k

.Lopen68k:
	lwz	r4,emulD0(r2)
	lwz	r3,emulA6(r2)
	b	.Lopen
.Lclose68k:
	lwz	r3,emulA6(r2)
	b	.Lclose
.Lexpunge68k:
	lwz	r3,emulA6(r2)
	b	.Lexpunge
.Lquery68k:
	lwz	r3,emulA6(r2)
	b	.Lquery
.endif

# rt_Init: r4 the segment list, r5 exec's base -> r3 the library's base.
.Linit:
	stwu	r1,-FRAME(r1)
	mflr	r0
	stw	r0,FRAME+4(r1)
	stmw	r13,8(r1)
	mr	r31,r1
	bl	.Lgetbase
	mr	r30,r5
.if OS4
	lwz	r29,MainInterface(r30)
.endif
	mr	r24,r4
	# r23 = ___usrlibtab, r22 = its entry count.
	lwz	r23,20(r28)
	add	r23,r23,r28
	li	r22,0
	mr	r4,r23
.Lcount:
	lhz	r0,0(r4)
	cmplwi	r0,0xffff
	beq	.Lcounted
	addi	r22,r22,1
	addi	r4,r4,6
	b	.Lcount
.Lcounted:
	addi	r21,r22,LIB_VECTORS
	mulli	r21,r21,6
	addi	r21,r21,3
	rlwinm	r21,r21,0,0,29		# the negative size
	addi	r4,r21,LIB_POSSIZE
	ALLOCMEM
	cmpwi	r3,0
	beq	.Linitdone
	add	r26,r3,r21
	# The standard vectors.
	addi	r5,r27,.Lvectors-.Lbase
	addi	r6,r26,LVOLibOpen
	li	r7,LIB_VECTORS
	mtctr	r7
.Lstandard:
	lwz	r0,0(r5)
.if OS4
	li	r8,RTC_MATCHWORD
.else
	li	r8,JMP_ABS
.endif
	sth	r8,0(r6)
	sth	r0,4(r6)
	srwi	r0,r0,16
	sth	r0,2(r6)
	addi	r5,r5,4
	addi	r6,r6,-6
	bdnz	.Lstandard
	# The library's own entries, 6 bytes each, as ___usrlibtab has them.
	mr	r5,r23
	addi	r6,r26,LVOFirstUser
	cmpwi	r22,0
	beq	.Lentered
	mtctr	r22
.Lentry:
	lhz	r0,0(r5)
	sth	r0,0(r6)
	lhz	r0,2(r5)
	sth	r0,2(r6)
	lhz	r0,4(r5)
	sth	r0,4(r6)
	addi	r5,r5,6
	addi	r6,r6,-6
	bdnz	.Lentry
.Lentered:
	# The node, from the resident tag.
	addi	r5,r27,.Ltag-.Lbase
	li	r0,NT_LIBRARY
	stb	r0,lnType(r26)
	lwz	r0,rtName(r5)
	stw	r0,lnName(r26)
	li	r0,LIBF_FLAGS
	stb	r0,libFlags(r26)
	sth	r21,libNegSize(r26)
	li	r0,LIB_POSSIZE
	sth	r0,libPosSize(r26)
	lbz	r0,rtVersion(r5)
	sth	r0,libVersion(r26)
	lhz	r0,rtRevision(r5)
	sth	r0,libRevision(r26)
	lwz	r0,rtIdString(r5)
	stw	r0,libIdString(r26)
	stw	r26,lbMaster(r26)
	stw	r24,lbSegList(r26)
	stw	r30,lbExec(r26)
.if OS4
	stw	r29,lbIExec(r26)
.endif
	mr	r3,r26
.Linitdone:
	LEAVE

# Open: r3 the library's base -> r3 the opening's base, or 0.
.Lopen:
	ENTER
	stw	r3,fMaster(r31)
	mr	r25,r3
	lwz	r30,lbExec(r25)
	lwz	r29,lbIExec(r25)
	li	r0,0
	stw	r0,fBase(r31)
	lhz	r4,libNegSize(r25)
	lhz	r0,libPosSize(r25)
	add	r4,r4,r0
	ALLOCMEM
	cmpwi	r3,0
	beq	.Lrefused
	# A copy of the whole base, jump table included.
	lhz	r5,libNegSize(r25)
	lhz	r0,libPosSize(r25)
	add	r6,r5,r0
	srwi	r6,r6,2
	mtctr	r6
	subf	r7,r5,r25
	mr	r8,r3
.Lcopy:
	lwz	r0,0(r7)
	stw	r0,0(r8)
	addi	r7,r7,4
	addi	r8,r8,4
	bdnz	.Lcopy
	add	r26,r3,r5
	stw	r26,fBase(r31)
	li	r0,0
	stw	r0,lbBlock(r26)
	stw	r0,lbDos(r26)
	stw	r0,lbMath(r26)
	stw	r0,lbPool(r26)
	stw	r0,lbIDos(r26)
	sth	r0,libOpenCnt(r26)

	lwz	r4,0(r28)
	stw	r4,lbBlockSize(r26)
	ALLOCMEM
	cmpwi	r3,0
	beq	.Lnoblock
	stw	r3,lbBlock(r26)
	CALLWORD 1
	# r13 is the opening's globals pointer from here on.
	lwz	r26,fBase(r1)
	stw	r13,lbGlobals(r26)
	RELOAD
	stw	r31,rtStartupFrame(r13)
	addi	r0,r27,.Lresume-.Lbase
	stw	r0,rtExitPoint(r13)
	addi	r0,r27,.Lrefusedafter-.Lbase
	stw	r0,fResume(r31)
	stw	r30,rtExecBase(r13)
.if OS4
	stw	r29,rtIExec(r13)
.endif
	# The functions run on their callers' stacks: the opening's stack
	# bottom, from which FreeStack counts and above which the formatting
	# functions format, is the lowest address of the opener's task's stack.
	# An opener whose stack pointer lies outside its task's stack bounds
	# is refused, since no bottom would be known. AmigaOS4 calls FindTask
	# through the emulation.
	li	r0,0
	stw	r0,emulA1(r2)
	stw	r30,emulA6(r2)
	li	r3,LVOFindTask
	lwz	r0,emulCall(r2)
	mtctr	r0
	bctrl
	cmpwi	r3,0
	beq	.Lrefusedafter
	lwz	r4,tcSPLower(r3)
	lwz	r5,tcSPUpper(r3)
	cmplw	r31,r4
	blt	.Lrefusedafter
	cmplw	r31,r5
	bge	.Lrefusedafter
	stw	r4,rtStackBottom(r13)

	addi	r4,r27,.Ldos-.Lbase
	li	r5,LIBRARY_VERSION
.if !OS4
	stw	r4,emulA1(r2)
	stw	r5,emulD0(r2)
.endif
	EXECCALL LVOOpenLibrary, IExecOpenLibrary
	cmpwi	r3,0
	beq	.Lrefusedafter
	stw	r3,lbDos(r26)
.if OS4
	mr	r4,r3
	addi	r5,r27,.Lmain-.Lbase
	li	r6,1
	li	r7,0
	EXECCALL 0, IExecGetInterface
	cmpwi	r3,0
	beq	.Lrefusedafter
	stw	r3,lbIDos(r26)
	stw	r3,rtIDos(r13)
.else
	stw	r3,rtDosBase(r13)
.endif
	addi	r4,r27,.Lmath-.Lbase
	li	r5,LIBRARY_VERSION
.if !OS4
	stw	r4,emulA1(r2)
	stw	r5,emulD0(r2)
.endif
	EXECCALL LVOOpenLibrary, IExecOpenLibrary
	cmpwi	r3,0
	beq	.Lrefusedafter
	stw	r3,lbMath(r26)
	stw	r3,rtMathDoubTrans(r13)

	STDIO
	CREATEPOOL
	cmpwi	r3,0
	beq	.Lrefusedafter
	stw	r3,lbPool(r26)
	stw	r3,rtTaskPool(r13)

	lwz	r0,12(r28)
	cmpwi	r0,0
	beq	.Lopened
	CALLWORD 3
	mr	r24,r3
	RELOAD
	cmpwi	r24,0
	bne	.Lrefusedafter
.Lopened:
	# From now on the library's functions run on their callers' stacks:
	# an exception that none of their handlers takes has no way back.
	addi	r0,r27,.Lstray-.Lbase
	stw	r0,rtExitPoint(r13)
	li	r0,1
	sth	r0,libOpenCnt(r26)
	lhz	r4,libOpenCnt(r25)
	addi	r4,r4,1
	sth	r4,libOpenCnt(r25)
	mr	r3,r26
	LEAVE

# The opening failed after its data block was made.
.Lrefusedafter:
	bl	.Lrelease
	b	.Lrefused
.Lnoblock:
	lhz	r5,libNegSize(r26)
	lhz	r0,libPosSize(r26)
	subf	r4,r5,r26
	add	r5,r5,r0
	FREEMEM
.Lrefused:
	li	r3,0
	LEAVE

# The exit point: an exception that no handler took, or CleanUp, while the
# library's own code ran from a vector: on with that vector.
.Lresume:
	lwz	r1,rtStartupFrame(r13)
	lwz	r0,fResume(r1)
	mtctr	r0
	RELOAD
	bctr

.Lstray:
	trap

# Close: r3 the opening's base.
.Lclose:
	ENTER
	mr	r26,r3
	lwz	r25,lbMaster(r26)
	stw	r25,fMaster(r31)
	RELOAD
	stw	r31,rtStartupFrame(r13)
	addi	r0,r27,.Lresume-.Lbase
	stw	r0,rtExitPoint(r13)
	addi	r0,r27,.Lclosed-.Lbase
	stw	r0,fResume(r31)
	lwz	r0,24(r28)
	cmpwi	r0,0
	beq	.Lclosed
	CALLWORD 6
	RELOAD
.Lclosed:
	bl	.Lrelease
	lhz	r4,libOpenCnt(r25)
	addi	r4,r4,-1
	sth	r4,libOpenCnt(r25)
	li	r3,0
	LEAVE

# Gives back all that an opening took: the console, the memory of
# rtMemList, the pool, the libraries, the data block and the base. r26 the
# base, r13 its globals.
.Lrelease:
	mflr	r0
	stw	r0,fResult(r31)
	lwz	r0,lbBlock(r26)
	cmpwi	r0,0
	beq	.Lnoglobals
	lwz	r4,rtConsole(r13)
	cmpwi	r4,0
	beq	.Lnoconsole
	lwz	r0,lbDos(r26)
	cmpwi	r0,0
	beq	.Lnoconsole
.if !OS4
	stw	r4,emulD1(r2)
.endif
	DOSCALL	LVOClose, IDosClose
	li	r0,0
	stw	r0,rtConsole(r13)
.Lnoconsole:
	lwz	r24,rtMemList(r13)
.Lfreelist:
	cmpwi	r24,0
	beq	.Lfreed
	mr	r4,r24
	lwz	r24,0(r24)
	lwz	r5,4(r4)
	FREEMEM
	b	.Lfreelist
.Lfreed:
	stw	r24,rtMemList(r13)
.Lnoglobals:
	lwz	r4,lbPool(r26)
	cmpwi	r4,0
	beq	.Lnopool
.if !OS4
	stw	r4,emulA0(r2)
.endif
	EXECCALL LVODeletePool, IExecDeletePool
.Lnopool:
	lwz	r4,lbMath(r26)
	cmpwi	r4,0
	beq	.Lnomath
.if !OS4
	stw	r4,emulA1(r2)
.endif
	EXECCALL LVOCloseLibrary, IExecCloseLibrary
.Lnomath:
.if OS4
	lwz	r4,lbIDos(r26)
	cmpwi	r4,0
	beq	.Lnoidos
	EXECCALL 0, IExecDropInterface
.Lnoidos:
.endif
	lwz	r4,lbDos(r26)
	cmpwi	r4,0
	beq	.Lnodos
.if !OS4
	stw	r4,emulA1(r2)
.endif
	EXECCALL LVOCloseLibrary, IExecCloseLibrary
.Lnodos:
	lwz	r4,lbBlock(r26)
	cmpwi	r4,0
	beq	.Lnoblock2
	lwz	r5,lbBlockSize(r26)
	FREEMEM
.Lnoblock2:
	lhz	r5,libNegSize(r26)
	lhz	r0,libPosSize(r26)
	subf	r4,r5,r26
	add	r5,r5,r0
	FREEMEM
	li	r0,0
	stw	r0,fBase(r31)
	lwz	r0,fResult(r31)
	mtlr	r0
	blr

# Expunge: r3 the library's own base -> the segment list once no opening
# is left, else 0.
.Lexpunge:
	ENTER
	mr	r25,r3
	lwz	r30,lbExec(r25)
	lwz	r29,lbIExec(r25)
	li	r3,0
	lhz	r0,libOpenCnt(r25)
	cmpwi	r0,0
	bne	.Lexpunged
	lwz	r0,lbSegList(r25)
	stw	r0,fResult(r31)
	lhz	r5,libNegSize(r25)
	lhz	r0,libPosSize(r25)
	subf	r4,r5,r25
	add	r5,r5,r0
	FREEMEM
	lwz	r3,fResult(r31)
.Lexpunged:
	LEAVE

# The fourth vector: r3 the opening's base -> the result of "query".
.Lquery:
	ENTER
	lwz	r0,lbMaster(r3)
	stw	r0,fMaster(r31)
	li	r3,0
	lwz	r0,28(r28)
	cmpwi	r0,0
	beq	.Lqueried
	RELOAD
	CALLWORD 7
	mr	r31,r1
.Lqueried:
	LEAVE

.Ldos:	.asciz	"dos.library"
.Lmath:	.asciz	"mathieeedoubtrans.library"
.if OS4
.Lmain:	.asciz	"main"
.endif

# The entry information; the compiler fills it. Word 3 stays 0 when the
# library has no `main`.
	.p2align 2
___startinfo:
	.long	0, 0, 0, 0, 0, 0, 0, 0
