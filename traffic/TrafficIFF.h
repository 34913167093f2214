/*
 * Traffic input from files: one text file of channels per test run ("Traffic.IFF.FName"), a
 * time column and the columns objects ask for, scaled and offset, kept in one channel list that
 * all objects of the test run share. Channel 0 is the time channel.
 *
 * The file is outside data: every line, count and name is checked before use; long lines grow
 * the line buffer, names over 63 characters are refused.
 *
 * Threads: TrafficIFF_Init and TrafficIFF_Delete run in the test-run start and end threads;
 * TrafficIFF_Interp is called by the main thread's traffic step and only reads. No locks.
 */
#ifndef KS_TRAFFIC_TRAFFICIFF_H
#define KS_TRAFFIC_TRAFFICIFF_H

struct tInfo;

enum { TRAFFIC_IFF_NAME_LEN = 64 };

/* One channel: values has one sample per data line plus one appended. */
struct tTrafficIFFChannel {
    char    Name[TRAFFIC_IFF_NAME_LEN];
    double  Offset;
    double  Factor;
    double* Values;
};

/* Reads the test run's file: 0 (also without a file) or -1 after the logged failure (the list
 * is then empty). */
int  TrafficIFF_Init(tInfo* inf);
/* Registers the channel of the keys below prefix ("Traffic.IFF.%s." or "Traffic.%d.IFF.%s.")
 * from the columns read by TrafficIFF_Init: its list index, or -1 after the logged failure.
 * Only while TrafficIFF_Init runs (the columns are gone afterwards). */
int  TrafficIFF_AddChannel(tInfo* inf, const char* prefix, const void* columns, int nColumns);
/* The channel's value at the time: 0 inside the recorded range, 1 at or beyond the end time
 * (the last value), -1 for a channel outside the list (out unchanged). */
int  TrafficIFF_Interp(int channel, double time, double* out);
/* Frees the list; the module is then empty. */
void TrafficIFF_Delete(void);

/* What is read: samples per channel (data lines plus one), channels, end time (s). */
int    TrafficIFF_nSamples(void);
int    TrafficIFF_nChannels(void);
double TrafficIFF_EndTime(void);
const tTrafficIFFChannel* TrafficIFF_GetChannel(int channel);

#endif
