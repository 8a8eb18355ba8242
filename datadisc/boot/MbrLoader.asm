; The loader of the master boot record that precedes a partition copied onto a bootable disc as an emulated
; hard disk. Assembled with "nasm -f bin -o MbrLoader.bin MbrLoader.asm"; the bytes are kept in BootMbr.cpp
; (a test assembles this file again and compares).
bits 16
org 0x600

start:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, 0x7C00
        mov     ds, ax
        mov     es, ax
        mov     si, 0x7C00
        mov     di, 0x600
        mov     cx, 256
        cld
        rep movsw
        jmp     0:relocated
relocated:
        sti
        mov     si, banner
        call    print
        mov     si, 0x600 + 446         ; the partition table
        xor     bp, bp                  ; the active entry, none yet
        mov     cx, 4
scan:
        mov     al, [si]
        cmp     al, 0x80
        jne     .inactive
        test    bp, bp
        jnz     invalid                 ; a second active entry
        mov     bp, si
        jmp     .next
.inactive:
        test    al, al
        jnz     invalid                 ; neither 0 nor 0x80
.next:
        add     si, 16
        loop    scan
        test    bp, bp
        jnz     load
        int     0x18                    ; nothing to boot
load:
        mov     di, 5                   ; attempts
.retry:
        mov     bx, 0x7C00
        mov     ax, 0x0201
        mov     dh, [bp + 1]            ; start head
        mov     dl, 0x80
        mov     cx, [bp + 2]            ; start sector and cylinder
        int     0x13
        jnc     loaded
        xor     ax, ax                  ; reset the disk
        int     0x13
        dec     di
        jnz     .retry
        mov     si, msg_load
        jmp     fail
loaded:
        cmp     word [0x7DFE], 0xAA55
        je      go
        mov     si, msg_noos
        jmp     fail
go:
        mov     si, bp
        mov     dl, 0x80
        jmp     0:0x7C00
invalid:
        mov     si, msg_table
fail:
        call    print
.halt:
        jmp     .halt

print:
        lodsb
        test    al, al
        jz      .done
        mov     ah, 0x0E
        mov     bx, 7
        int     0x10
        jmp     print
.done:
        ret

        times 151 - ($ - $$) db 0
banner:         db "Molvantix CD-ROM Boot Loader v1.00", 13, 10, 10, 0
msg_table:      db "invalid partition table", 0
msg_load:       db "error loading operating system", 0
msg_noos:       db "no operating system", 0
        times 446 - ($ - $$) db 0
