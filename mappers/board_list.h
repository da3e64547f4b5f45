#pragma once
// Every board the factory can make: one line per iNES mapper number, in number order.
// To add a board: write its class in its family's file pair (mappers/README.md names the
// file for each number), add its LUMIVEX_BOARD line below, and include the family's header
// here if it is new. The factory, cart_mapper_supported, supported_mapper_numbers() and the
// tests over every board all follow this list.
#include "mappers/bandai.h"
#include "mappers/cpu_cycle_irq.h"
#include "mappers/konami_vrc1_vrc3_vrc7.h"
#include "mappers/konami_vrc2_vrc4.h"
#include "mappers/konami_vrc6.h"
#include "mappers/latch_4016_7fff.h"
#include "mappers/line_timed_irq.h"
#include "mappers/mapper_083.h"
#include "mappers/mapper_090.h"
#include "mappers/mmc1.h"
#include "mappers/mmc2_mmc4.h"
#include "mappers/mmc3.h"
#include "mappers/mmc3_command_data.h"
#include "mappers/mmc3_multicart.h"
#include "mappers/mmc3_register_file.h"
#include "mappers/mmc5.h"
#include "mappers/multicart_address_latch.h"
#include "mappers/multicart_latch.h"
#include "mappers/multicart_latched_state.h"
#include "mappers/namco163.h"
#include "mappers/register_file.h"
#include "mappers/scanline_counter_irq.h"
#include "mappers/single_latch.h"
#include "mappers/sunsoft_fme7.h"

// LUMIVEX_BOARD(mapper number, class), and in the comment the board: its chip's or board's
// own name where it has one, else what it is in a few words. A number served by another
// number's class names that class: 184 gets the line LUMIVEX_BOARD(184, cart_mapper_122).
#define LUMIVEX_BOARD_LIST(LUMIVEX_BOARD) \
    LUMIVEX_BOARD(0, cart_mapper_000)   /* NROM */                                               \
    LUMIVEX_BOARD(1, cart_mapper_001)   /* MMC1 */                                               \
    LUMIVEX_BOARD(2, cart_mapper_002)   /* UxROM */                                              \
    LUMIVEX_BOARD(3, cart_mapper_003)   /* CNROM */                                              \
    LUMIVEX_BOARD(4, cart_mapper_004)   /* MMC3 */                                               \
    LUMIVEX_BOARD(5, cart_mapper_005)   /* MMC5 */                                               \
    LUMIVEX_BOARD(7, cart_mapper_007)   /* AxROM */                                              \
    LUMIVEX_BOARD(8, cart_mapper_008)   /* latch: 16 KB PRG and 8 KB CHR */                      \
    LUMIVEX_BOARD(9, cart_mapper_009)   /* MMC2 */                                               \
    LUMIVEX_BOARD(10, cart_mapper_010)  /* MMC4 */                                               \
    LUMIVEX_BOARD(11, cart_mapper_011)  /* latch: 32 KB PRG and 8 KB CHR */                      \
    LUMIVEX_BOARD(15, cart_mapper_015)  /* multicart: four PRG modes on four registers */        \
    LUMIVEX_BOARD(16, cart_mapper_016)  /* Bandai FCG and LZ93D50 */                             \
    LUMIVEX_BOARD(17, cart_mapper_017)  /* CPU-cycle IRQ, registers at $42FE-$4517 */            \
    LUMIVEX_BOARD(18, cart_mapper_018)  /* CPU-cycle IRQ, bank registers in nibbles */           \
    LUMIVEX_BOARD(19, cart_mapper_019)  /* Namco 163 */                                          \
    LUMIVEX_BOARD(21, cart_mapper_021)  /* Konami VRC4, address AND 0xF0CF */                    \
    LUMIVEX_BOARD(22, cart_mapper_022)  /* Konami VRC2 without IRQ */                            \
    LUMIVEX_BOARD(23, cart_mapper_023)  /* Konami VRC2/VRC4, exact addresses */                  \
    LUMIVEX_BOARD(24, cart_mapper_024)  /* Konami VRC6 */                                        \
    LUMIVEX_BOARD(25, cart_mapper_025)  /* Konami VRC4, address AND 0xF00F */                    \
    LUMIVEX_BOARD(26, cart_mapper_026)  /* Konami VRC6, A0 and A1 exchanged */                   \
    LUMIVEX_BOARD(32, cart_mapper_032)  /* register file: PRG mode, two game variants */         \
    LUMIVEX_BOARD(33, cart_mapper_033)  /* rendered-line IRQ counting up, fires at 0 */          \
    LUMIVEX_BOARD(34, cart_mapper_034)  /* latch at $7FFD-$7FFF and $8000-$FFFF */               \
    LUMIVEX_BOARD(40, cart_mapper_040)  /* IRQ 37 lines after arming, PRG ROM at $6000 */        \
    LUMIVEX_BOARD(41, cart_mapper_041)  /* multicart: outer register from the address */         \
    LUMIVEX_BOARD(42, cart_mapper_042)  /* IRQ 215 lines after enabling, PRG at $6000 */         \
    LUMIVEX_BOARD(43, cart_mapper_043)  /* CPU-cycle IRQ, PRG ROM at $5000-$7FFF */              \
    LUMIVEX_BOARD(44, cart_mapper_044)  /* MMC3 multicart: outer register at $A001 */            \
    LUMIVEX_BOARD(45, cart_mapper_045)  /* MMC3 multicart: four outer registers */               \
    LUMIVEX_BOARD(46, cart_mapper_046)  /* multicart: outer at $6000, inner at $8000 */          \
    LUMIVEX_BOARD(47, cart_mapper_047)  /* MMC3 multicart: $6000 chooses the game */             \
    LUMIVEX_BOARD(48, cart_mapper_048)  /* rendered-line IRQ counting up, fires at 255 */        \
    LUMIVEX_BOARD(49, cart_mapper_049)  /* MMC3 multicart: outer at $6000-$7FFF */               \
    LUMIVEX_BOARD(50, cart_mapper_050)  /* IRQ at line 21 of every frame */                      \
    LUMIVEX_BOARD(51, cart_mapper_051)  /* multicart: mode and 32 KB block */                    \
    LUMIVEX_BOARD(52, cart_mapper_052)  /* MMC3 multicart: outer register locks */               \
    LUMIVEX_BOARD(57, cart_mapper_057)  /* multicart: two registers */                           \
    LUMIVEX_BOARD(58, cart_mapper_058)  /* multicart: banks from the address */                  \
    LUMIVEX_BOARD(60, cart_mapper_060)  /* multicart: banks from the address */                  \
    LUMIVEX_BOARD(64, cart_mapper_064)  /* rendered-line IRQ, command register */                \
    LUMIVEX_BOARD(65, cart_mapper_065)  /* CPU-cycle IRQ, two layouts by CRC */                  \
    LUMIVEX_BOARD(66, cart_mapper_066)  /* GxROM */                                              \
    LUMIVEX_BOARD(67, cart_mapper_067)  /* rendered-line IRQ counting down to 0xF6 */            \
    LUMIVEX_BOARD(68, cart_mapper_068)  /* register file: name tables from CHR ROM */            \
    LUMIVEX_BOARD(69, cart_mapper_069)  /* Sunsoft FME-7, 5B sound */                            \
    LUMIVEX_BOARD(70, cart_mapper_070)  /* latch: 16 KB PRG, 8 KB CHR, layout bit */             \
    LUMIVEX_BOARD(71, cart_mapper_071)  /* latch: 16 KB PRG, one-screen at $9000 */              \
    LUMIVEX_BOARD(72, cart_mapper_072)  /* latch: PRG and CHR by bits 7 and 6 */                 \
    LUMIVEX_BOARD(73, cart_mapper_073)  /* Konami VRC3 */                                        \
    LUMIVEX_BOARD(75, cart_mapper_075)  /* Konami VRC1 */                                        \
    LUMIVEX_BOARD(76, cart_mapper_076)  /* MMC3 relative: four 2 KB CHR windows */               \
    LUMIVEX_BOARD(77, cart_mapper_077)  /* latch: 32 KB PRG, 2 KB CHR, pattern RAM */            \
    LUMIVEX_BOARD(78, cart_mapper_078)  /* latch: 16 KB PRG, 8 KB CHR, one-screen */             \
    LUMIVEX_BOARD(79, cart_mapper_079)  /* latch at $4100: 32 KB PRG, 8 KB CHR */                \
    LUMIVEX_BOARD(80, cart_mapper_080)  /* register file at $7EF0: name-table control */         \
    LUMIVEX_BOARD(82, cart_mapper_082)  /* register file at $7EF0: CHR half exchange */          \
    LUMIVEX_BOARD(83, cart_mapper_083)  /* outer PRG block, CPU-cycle IRQ */                     \
    LUMIVEX_BOARD(85, cart_mapper_085)  /* Konami VRC7 */                                        \
    LUMIVEX_BOARD(86, cart_mapper_086)  /* latch at $6000: 32 KB PRG, 8 KB CHR */                \
    LUMIVEX_BOARD(87, cart_mapper_087)  /* latch at $6000: 8 KB CHR */                           \
    LUMIVEX_BOARD(88, cart_mapper_088)  /* MMC3 relative: 1 KB CHR offset by 64 */               \
    LUMIVEX_BOARD(89, cart_mapper_089)  /* latch at $C000: 16 KB PRG, 8 KB CHR */                \
    LUMIVEX_BOARD(90, cart_mapper_090)  /* multiplier, 16-bit CHR banks, scanline IRQ */         \
    LUMIVEX_BOARD(91, cart_mapper_091)  /* rendered-line IRQ, registers at $6000 */              \
    LUMIVEX_BOARD(92, cart_mapper_092)  /* latch decoded from the address */                     \
    LUMIVEX_BOARD(93, cart_mapper_093)  /* latch at $6000: 16 KB PRG */                          \
    LUMIVEX_BOARD(94, cart_mapper_094)  /* latch at $FF00: 16 KB PRG */                          \
    LUMIVEX_BOARD(95, cart_mapper_095)  /* MMC3 relative: one screen by CHR bit 5 */             \
    LUMIVEX_BOARD(97, cart_mapper_097)  /* latch: 16 KB PRG at $C000, H/V layout */              \
    LUMIVEX_BOARD(99, cart_mapper_099)  /* latch behind $4016: 8 KB CHR */                       \
    LUMIVEX_BOARD(100, cart_mapper_100) /* MMC3 register file: extended commands */              \
    LUMIVEX_BOARD(101, cart_mapper_101) /* latch at $6000-$FFFF: 8 KB CHR */                     \
    LUMIVEX_BOARD(105, cart_mapper_105) /* MMC1 with split PRG and an IRQ timer */               \
    LUMIVEX_BOARD(112, cart_mapper_112) /* MMC3 register file: data at $A000 */                  \
    LUMIVEX_BOARD(113, cart_mapper_113) /* latch at $4100 and $8008: 32 KB PRG */                \
    LUMIVEX_BOARD(117, cart_mapper_117) /* IRQ at the line the game writes */                    \
    LUMIVEX_BOARD(118, cart_mapper_118) /* MMC3 register file: one screen by CHR bit 7 */        \
    LUMIVEX_BOARD(119, cart_mapper_119) /* MMC3 register file: pattern RAM by CHR bit 6 */       \
    LUMIVEX_BOARD(122, cart_mapper_122) /* latch at $6000: two 4 KB CHR banks */                 \
    LUMIVEX_BOARD(151, cart_mapper_151) /* Konami VRC1 on arcade boards */                       \
    LUMIVEX_BOARD(160, cart_mapper_160) /* line counter, CHR layouts at fixed lines */           \
    LUMIVEX_BOARD(180, cart_mapper_180) /* latch: 16 KB PRG at $C000 */                          \
    LUMIVEX_BOARD(181, cart_mapper_181) /* latch at $4120: 32 KB PRG, 8 KB CHR */                \
    LUMIVEX_BOARD(182, cart_mapper_182) /* MMC3 relative: permuted registers */                  \
    LUMIVEX_BOARD(183, cart_mapper_183) /* CPU-cycle IRQ, CHR registers in nibbles */            \
    LUMIVEX_BOARD(184, cart_mapper_122) /* latch at $6000: two 4 KB CHR banks */                 \
    LUMIVEX_BOARD(185, cart_mapper_185) /* latch: one 8 KB CHR bank */                           \
    LUMIVEX_BOARD(187, cart_mapper_187) /* MMC3 register file: PRG override at $5000 */          \
    LUMIVEX_BOARD(188, cart_mapper_188) /* latch: 16 KB PRG, board RAM at $6000 */               \
    LUMIVEX_BOARD(189, cart_mapper_189) /* MMC3 relative: 32 KB PRG at $4100 */                  \
    LUMIVEX_BOARD(225, cart_mapper_225) /* address-latch multicart: PRG, CHR, layout */          \
    LUMIVEX_BOARD(226, cart_mapper_226) /* multicart: two registers by A bit 0 */                \
    LUMIVEX_BOARD(227, cart_mapper_227) /* address-latch multicart: upper half fixed in block */ \
    LUMIVEX_BOARD(228, cart_mapper_228) /* address-latch multicart: PRG chip select */           \
    LUMIVEX_BOARD(229, cart_mapper_229) /* address-latch multicart: game 0 at 32 KB */           \
    LUMIVEX_BOARD(230, cart_mapper_230) /* multicart: game set flips on reset */                 \
    LUMIVEX_BOARD(231, cart_mapper_231) /* address-latch multicart: PRG only */                  \
    LUMIVEX_BOARD(232, cart_mapper_232) /* multicart: outer block and inner bank */              \
    LUMIVEX_BOARD(233, cart_mapper_233) /* multicart from the data, three-screen layout */       \
    LUMIVEX_BOARD(234, cart_mapper_234) /* multicart: outer register locks */                    \
    LUMIVEX_BOARD(235, cart_mapper_235) /* multicart: up to four PRG chips */                    \
    LUMIVEX_BOARD(236, cart_mapper_236) /* multicart: two address ranges */                      \
    LUMIVEX_BOARD(237, cart_mapper_237) /* multicart: fixed low address lines */                 \
    LUMIVEX_BOARD(240, cart_mapper_240) /* latch at $4100-$4FFF: 32 KB PRG, 8 KB CHR */          \
    LUMIVEX_BOARD(242, cart_mapper_242) /* address latch: 32 KB PRG */                           \
    LUMIVEX_BOARD(243, cart_mapper_243) /* latch: index and data at $4100 / $4101 */             \
    LUMIVEX_BOARD(245, cart_mapper_245) /* MMC3 relative: PRG only */                            \
    LUMIVEX_BOARD(246, cart_mapper_246) /* registers at $6000-$6007: 8 KB PRG, 2 KB CHR */       \
    LUMIVEX_BOARD(248, cart_mapper_248) /* MMC3 register file: 16 KB PRG at $6000 */             \
    LUMIVEX_BOARD(255, cart_mapper_255) /* address-latch multicart, RAM at $5800 */
