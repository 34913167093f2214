/*
 * Internals of the ADTF coupling shared by its four files (see ADTF.h).
 */
#ifndef KS_COSIM_ADTF_ADTFINT_H
#define KS_COSIM_ADTF_ADTFINT_H

#include "cosim/adtf/ADTF.h"

#include <atomic>
#include <cstddef>

struct _mxml_node_s;

/* DDL descriptions and layouts (ADTFDdl.cpp). */
int  ADTF_ReadDDL(void);
/* The same from a file path already found, for the tests and fuzz targets. */
int  ADTF_ReadDDLFile(const char* path);
int  ADTF_ReadDDLString(const char* xml);
int  ADTF_ParseStream(_mxml_node_s* doc, tADTFStream* s);
int  ADTF_ParseStruct(const char* name, _mxml_node_s* doc, tDDLNode* parent, int nameLen);
int  ADTF_CalcFragments(tADTFStream* s);
uint32_t DDL_MemSize(const tDDLNode* n);
uint32_t DDL_SerializedSize(const tDDLNode* n);
uint32_t DDL_PlaceLeaves(tDDLNode* root, unsigned char* buf);
uint32_t DDL_CollectLeaves(tDDLNode* root, std::vector<tDDLElem*>& list);
std::unique_ptr<tDDLNode> DDL_NewRoot(void);
tDDLNode* DDL_NewChild(tDDLNode* parent);
void DDL_AppendChild(tDDLNode* parent, std::unique_ptr<tDDLNode> node);
void DDL_CopyNode(const tDDLNode* src, tDDLNode* dst);
std::unique_ptr<tDDLNode> DDL_CopyTree(const tDDLNode* n);
void DDL_FreeSubtree(tDDLNode* n);
void DDL_Delete(std::unique_ptr<tDDLNode>& root);
uint32_t DDL_CountNodes(const tDDLNode* root);
void DDL_Dump(const tDDLNode* root);
/* Rebuilds buffer, leaves, element list and parts of a stream after its layout changed. */
int  ADTF_StreamRelayout(tADTFStream* s);
/* Resizes a dynamic array to the count its count element holds; 1 when it changed. */
int  ADTF_ResizeDynArray(tADTFStream* s, tDDLNode* arr);
/* Frees one stream. */
void ADTF_FreeStream(tADTFStream* s);

/* Streams (ADTFStreams.cpp). */
void ADTF_ReadStreamMap(tInfo* inf, tADTFStream* s);
void ADTF_DeclStreamQuants(void);
void ADTF_DeclStreamQuantsOf(tADTFStream* s);   /* again after a resize */
void ADTF_UndeclQuants(void);
void ADTF_LinkQuants(void);
tDDLElem* ADTF_FindStreamPart(const char* name, uint32_t* size, int dir, tADTFStream** stream);
void ADTF_BindParts(void);
void ADTF_RebindParts(void);
int  ADTF_CopyDynSendPart(tADTFPart* p);
void ADTF_DeliverStream(tADTFStream* s);
void ADTF_CopySendParts(void);
void ADTF_FillStream(tADTFStream* s);
void ADTF_ReleaseParts(void);

/* UDP transport (ADTFUdp.cpp). */
enum { ADTF_HDR_SIZE = 168, ADTF_DGRAM_MAX = 65000 };
constexpr uint32_t ADTF_MAGIC = 0xAD0FAD0Fu;
int  ADTF_OpenSockets(void);
void ADTF_CloseSockets(void);
int  ADTF_Recv(void);
/* Processes one received datagram (from the framework's address); the receive path and the
 * fuzz target. */
void ADTF_ProcessDatagram(const unsigned char* d, int len);
int  ADTF_SendCtrl(const char* word);
int  ADTF_SendStream(tADTFStream* s);
void ADTF_SerializeFragment(unsigned char* payload, const tADTFStream* s, int k);
/* payloadLen bounds every read of the payload. */
void ADTF_DeserializeFragment(const unsigned char* payload, uint32_t payloadLen, tADTFStream* s, int k);
int64_t ADTF_WallUs(void);
void ADTF_ResetRecvDeadline(void);

/* Module frame (ADTF.cpp). */
extern std::atomic<int> adtf_Binding;   /* a test-run start binds: no delivery, no receiving */
tADTFStream* ADTF_FindInStream(const char* name);
int ADTF_ReadSettings(void);
/* The parameter file as ADTF_Init finds and reads it (an empty object when there is none). */
tInfo* ADTF_ReadParamFile(void);
/* The front-end sender (YuxsMtSendAppMsg); the tests look at the messages through it. */
extern int (*adtf_SendAppMsg)(int ch, const void* data, int len);

#endif
