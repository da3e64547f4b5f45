; The end-to-end probe: a screen of one colour that shows a counter kept in
; battery RAM. While A is held the counter climbs (saturating at 255); the
; colour steps every 32 frames. Nothing else changes, so a screenshot tells
; the game's state. CPU RAM $10-$11 counts the frames since power-on (or a
; reset), which a save state shows to the headless runner's --peek.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
JOYPAD1   = $4016
counter   = $6000
frames    = $10

.segment "HEADER"
    .byte "NES", $1A
    .byte 1                 ; 16 KB PRG
    .byte 1                 ; 8 KB CHR
    .byte $02               ; battery-backed RAM at $6000
    .byte $00
    .res 8, 0

.segment "CODE"

reset:
    sei
    cld
    ldx #$40
    stx $4017
    ldx #$FF
    txs
    inx
    stx PPUCTRL
    stx PPUMASK
    stx $4010
@vblank1:
    bit PPUSTATUS
    bpl @vblank1
@vblank2:
    bit PPUSTATUS
    bpl @vblank2
    ; A battery RAM that is all zero is left out of save states; the marker
    ; keeps the counter in them from the first frame.
    lda #$A5
    sta counter+1
    jsr show
    lda #%10000000          ; NMI on
    sta PPUCTRL
    lda #%00001010          ; background on (blank tiles: the backdrop colour)
    sta PPUMASK
main:
    jmp main

nmi:
    pha
    txa
    pha
    inc frames
    bne @counted
    inc frames+1
@counted:
    lda #1
    sta JOYPAD1
    lda #0
    sta JOYPAD1
    lda JOYPAD1             ; A comes first
    and #1
    tax
    lda JOYPAD1             ; the other seven are read and dropped
    lda JOYPAD1
    lda JOYPAD1
    lda JOYPAD1
    lda JOYPAD1
    lda JOYPAD1
    lda JOYPAD1
    txa
    beq @draw
    lda counter
    cmp #$FF
    beq @draw
    inc counter
@draw:
    jsr show
    pla
    tax
    pla
    rti

; Backdrop = colours[counter / 32], then the scroll back to the top left.
show:
    bit PPUSTATUS
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    lda counter
    lsr
    lsr
    lsr
    lsr
    lsr
    tax
    lda colours,x
    sta PPUDATA
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    sta PPUSCROLL
    sta PPUSCROLL
    lda #%10000000
    sta PPUCTRL
    rts

irq:
    rti

.segment "RODATA"
colours:
    .byte $12, $16, $1A, $28, $14, $2C, $30, $00

.segment "VECTORS"
    .word nmi, reset, irq
