#QUORVANT1 - Do not remove this line!
FileIdent = ZORRoad 9.0
Link.0.ID = 1
Link.0.Junctions = -1 -1 -1 -1
Link.0.Node0 = 0 0 0 0
Link.0.RL.ID = 2
Link.0.Seg.0.ID = 3
Link.0.Seg.0.Type = Straight
Link.0.Seg.0.Param = 1000 0 0 0 0 0 0 0
Link.0.LaneSection.0.ID = 4
Link.0.LaneSection.0.Start = 0
Link.0.LaneSection.0.LaneL.0.ID = 5
Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0
Link.0.LaneSection.0.LaneR.0.ID = 6
Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0
Control.TrfLight.0 = 50 CtrlMain "" 0 10 3 10 2 0
RL.2.RoadMarking.0.ID = 60 2
RL.2.RoadMarking.0 = 10 0 50 0 1.75 0 0.12 0 1 2 0 3 6 0 0 0 white
RL.2.RoadMarking.0.Material.0 = white 0 0 0 0 0 0 1 1 0 0 0
RL.2.RoadMarking.0.Tag = centreLine
RL.2.RoadMarking.0.PointList:
	0 0
	20 0.5
	40 0
RL.2.TrafficBarrier.0.ID = 61 2
RL.2.TrafficBarrier.0 = 20 0 80 0 -4 0 0.3 0.8 1 2 4 0 0 0 0 0 0
RL.2.TrafficBarrier.0.Material.0 = grey 0 0 0 0 0 0 1 1 0 0 0
RL.2.TrafficBarrier.0.Material.1 = red 0 0 0 0 0 0 0.5 0.5 0 0 0
RL.2.TrafficBarrier.0.Tag = rail
RL.2.TrafficBarrier.0.PointList:
	0 -4
	30 -4.5
	60 -4
RL.2.Mount.0.ID = 62 2
RL.2.Mount.0 = 100 0 -6 0 3 6 0 0 0 5 6
RL.2.Mount.0.Tag = gantry
RL.2.Mount.0.0.ID = 63
RL.2.Mount.0.0 = 0 5.5 -1 0 0 0 0 0 1 0 Limit Default 50 0.6 0.6 0 Extra Default 30 0.4 0.2 0 - - - 0 0 0
RL.2.Mount.0.0.Size = 0.6 0.6
RL.2.Mount.0.0.Options = glare 1
RL.2.Mount.0.0.Tag = limit50
RL.2.Mount.0.1.ID = 64
RL.2.Mount.0.1 = 0 4.5 -1 0 0 0 0 0 1 0 Stop Default "" 0.6 0.6 0 - - - 0 0 0 - - - 0 0 0
RL.2.Mount.0.1.Size = 0.6 0.6
RL.2.Mount.0.2.ID = 65
RL.2.Mount.0.2 = 1 50 3 -2 0 0 0 0 0 1 0
RL.2.Mount.0.2.Tag = signal
