/*
 * The FlexRay bus-card operations. No bus card is part of this system: every operation does
 * nothing and reports success, classifies no frame as received or sent, knows no channel, hook
 * or controller and produces no configuration text. A card (or a test) may install the
 * operations of the controller reading through FR_If_SetCardOps.
 */
#include "bus/can/RBSCanIf.h"

namespace {
tFRIfCardOps cardOps{};
}

void FR_If_SetCardOps(const tFRIfCardOps* ops)
{
    cardOps = ops ? *ops : tFRIfCardOps{};
}

void FR_If_Init(void) {}
int  FR_If_CardInit(void) { return 0; }
int  FR_If_Open(void) { return 0; }
int  FR_If_Config(void) { return 0; }
int  FR_If_Prepare(void) { return 0; }
int  FR_If_CardStart(void) { return 0; }
int  FR_If_Start(void) { return 0; }
int  FR_If_Stop(void) { return 0; }
void FR_If_TearDown(void) {}
int  FR_If_Update(void) { return 0; }
int  FR_If_SendFrame(uint32_t, tRBS*, tRBSFrame*) { return 0; }
void FR_If_Receive(void) {}
void FR_If_DeclQuants(tRBS*) {}
void FR_If_DeclCCQuants(int, int) {}
const char* FR_If_ChannelName(int) { return "-"; }
int  FR_If_ChannelFromName(const char*) { return 0; }
int  FR_If_FrameIsRx(const tRBSFrame*) { return 0; }
int  FR_If_FrameIsTx(const tRBSFrame*) { return 0; }
tRBSFunc FR_If_FindHook(const char*, int) { return nullptr; }
tRBSCardCfg* FR_If_FindCCByName(const char*) { return nullptr; }
tRBSCardCfg* FR_If_FindCC(int, int) { return nullptr; }
int FR_If_ApplyConfig(int card, int cc)
{
    return cardOps.applyConfig ? cardOps.applyConfig(card, cc) : 0;
}
int FR_If_LoadCHI(int card, int cc)
{
    return cardOps.loadCHI ? cardOps.loadCHI(card, cc) : 0;
}
char* FR_If_MakeConfigText(tInfo* desc, const char* prefix, tRBSCardCfg* cfg)
{
    return cardOps.makeConfigText ? cardOps.makeConfigText(desc, prefix, cfg) : nullptr;
}
int FR_If_CheckConfig(void)
{
    return cardOps.checkConfig ? cardOps.checkConfig() : 0;
}
int FR_If_ReportConfigError(int card, int cc)
{
    return cardOps.reportConfigError ? cardOps.reportConfigError(card, cc) : 0;
}
