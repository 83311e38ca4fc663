// Gate crossing: once per tick for each rider whose gates this computer
// counts, whether the front wheel passed the next timing gate (or, after a
// missed gate, one of the three behind), the crossing's tick, the lap's
// end and the finish.
#pragma once

struct Bike;

// At most one crossing per call; nothing without checkpoints or once the
// rider has finished. A crossing updates the running order.
void lap_gate_step(Bike* bike);
