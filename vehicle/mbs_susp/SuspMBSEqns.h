/*
 * The equation set a multibody suspension kind calls for its model record M: the generated
 * kinematics, dynamics (step h, acceleration weight dano) and one-time terms. Each kind keeps
 * one set per record and hands it out, so that tests can replace it with a double of their own.
 *
 * Threads: written only by tests before New; read by the kind's Calc in the main thread.
 */
#ifndef KS_VEHICLE_MBS_SUSP_SUSPMBSEQNS_H
#define KS_VEHICLE_MBS_SUSP_SUSPMBSEQNS_H

template <class M> struct tSuspMBS_Eqns {
    void (*Kin)(M* m);
    void (*Dyn)(M* m, double h, double dano);
    void (*Init)(M* m);
};

#endif
